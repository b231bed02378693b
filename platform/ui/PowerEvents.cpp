/*
 * Turns logind's sleep signal into power messages for the main window. The constructor connects
 * once on the caller's thread and starts the listening thread only if that worked. The thread runs
 * the connection's event loop, and when the bus is lost it drops the listener, pauses and connects
 * anew until it succeeds or is stopped. The destructor ends either the loop or the pause and then
 * joins the thread, sharing m_stopping and m_current with it under m_lock.
 */
#include "platform/ui/PowerEvents.h"

#include "platform/ui/MainWindow.h"
#include "platform/ui/MessageLoop.h"

#include <sdbus-c++/sdbus-c++.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr const char *kLogind = "org.freedesktop.login1";
constexpr const char *kLogindPath = "/org/freedesktop/login1";
constexpr const char *kManagerInterface = "org.freedesktop.login1.Manager";

// Whether a client can connect to the bus at `address` now. sdbus-c++ keeps the bus object of a
// connection to an address that fails (its factory returns without freeing it), so a watch that
// waits for such a bus to come back asks here first, where nothing is kept.
bool BusAtAddressAnswers(const std::string &address)
{
    sd_bus *bus = nullptr;
    // The chain stops at the first failing step. The bus is released either way, and a null one
    // from a failed sd_bus_new is accepted there.
    const bool answers = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                         sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
    sd_bus_flush_close_unref(bus);
    return answers;
}

} // namespace

// The order matters: members are destroyed from last to first, so the proxy goes before the
// connection it was created on.
struct CPowerEventWatch::SListener {
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IProxy> logind;
};

CPowerEventWatch::CPowerEventWatch(const std::string &busAddress, LogWriter log, DWORD rewatchIntervalMs)
    : m_busAddress(busAddress), m_log(log), m_rewatchIntervalMs(rewatchIntervalMs)
{
    // No bus here at the start (a container, a test): the process simply never hears of sleep.
    std::unique_ptr<SListener> listener = Listen();
    if (!listener)
        return;
    // Set before the thread starts, so IsWatching is already true when the constructor returns.
    m_watching = true;
    m_thread = std::thread([this, first = std::move(listener)]() mutable { Run(std::move(first)); });
}

CPowerEventWatch::~CPowerEventWatch()
{
    // No thread was started when the first connection failed, so there is nothing to stop.
    if (!m_thread.joinable())
        return;
    {
        // Run publishes and clears m_current under this same lock. So it either sees m_stopping
        // before entering the loop, or its listener is alive here and can be told to leave.
        std::lock_guard lock(m_lock);
        m_stopping = true;
        if (m_current)
            m_current->connection->leaveEventLoop();
    }
    m_stop.notify_all();
    m_thread.join();
}

std::unique_ptr<CPowerEventWatch::SListener> CPowerEventWatch::Listen() const
{
    if (!m_busAddress.empty() && !BusAtAddressAnswers(m_busAddress))
        return nullptr;
    try {
        auto listener = std::make_unique<SListener>();
        listener->connection = m_busAddress.empty() ? sdbus::createSystemBusConnection()
                                                    : sdbus::createSessionBusConnectionWithAddress(m_busAddress);
        listener->logind = sdbus::createProxy(*listener->connection, kLogind, kLogindPath);
        // Runs on the listening thread, so the message is posted and not sent: a busy main window
        // cannot hold up the loop. The window is looked up at each signal, and without one the
        // event is dropped.
        listener->logind->uponSignal("PrepareForSleep").onInterface(kManagerInterface).call([](bool sleeping) {
            if (HWND window = GetMainWindowHandle())
                PostMessage(window, WM_POWERBROADCAST, sleeping ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
        });
        listener->logind->finishRegistration();
        return listener;
    } catch (const sdbus::Error &) {
        return nullptr;
    }
}

void CPowerEventWatch::Run(std::unique_ptr<SListener> listener)
{
    // Tells the two ways out of the event loop apart, and stays set across failed attempts so that
    // the return of the bus is logged once.
    bool lost = false;
    while (true) {
        if (listener) {
            {
                std::lock_guard lock(m_lock);
                if (m_stopping)
                    return;
                m_current = listener.get();
            }
            m_watching = true;
            if (lost)
                Log("The system bus is back: the system's sleep and wake-up are heard again.");
            lost = false;
            try {
                // Returns when the watch stops (leaveEventLoop), throws when the bus has gone.
                listener->connection->enterEventLoop();
            } catch (const sdbus::Error &error) {
                lost = true;
                Log(std::string("The system bus was lost (") + error.getMessage() +
                    "): the system's sleep and wake-up are not heard until it is back.");
            }
            m_watching = false;
            {
                // The pointer must be cleared before the reset below, or the destructor could call
                // into a destroyed listener.
                std::lock_guard lock(m_lock);
                m_current = nullptr;
            }
            listener.reset();
            if (!lost)
                return;
        }
        if (!PauseBeforeRewatch())
            return;
        // May give null again; the next round then skips the loop and goes straight back to the
        // pause, without logging.
        listener = Listen();
    }
}

bool CPowerEventWatch::PauseBeforeRewatch()
{
    std::unique_lock lock(m_lock);
    // The predicate lets a stop end the pause at once, even one set before the wait began, so the
    // destructor does not have to sit out the interval.
    m_stop.wait_for(lock, std::chrono::milliseconds(m_rewatchIntervalMs), [this] { return m_stopping; });
    return !m_stopping;
}

void CPowerEventWatch::Log(const std::string &line) const
{
    if (m_log)
        m_log(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}
