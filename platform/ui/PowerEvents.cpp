#include "platform/ui/PowerEvents.h"

#include "platform/ui/MainWindow.h"
#include "platform/ui/MessageLoop.h"

#include <sdbus-c++/sdbus-c++.h>

namespace {

constexpr const char *kLogind = "org.freedesktop.login1";
constexpr const char *kLogindPath = "/org/freedesktop/login1";
constexpr const char *kManagerInterface = "org.freedesktop.login1.Manager";

} // namespace

struct CPowerEventWatch::SListener {
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IProxy> logind;
};

CPowerEventWatch::CPowerEventWatch(const std::string &busAddress)
{
    try {
        auto listener = std::make_unique<SListener>();
        listener->connection = busAddress.empty() ? sdbus::createSystemBusConnection()
                                                  : sdbus::createSessionBusConnectionWithAddress(busAddress);
        listener->logind = sdbus::createProxy(*listener->connection, kLogind, kLogindPath);
        listener->logind->uponSignal("PrepareForSleep").onInterface(kManagerInterface).call([](bool sleeping) {
            if (HWND window = GetMainWindowHandle())
                PostMessage(window, WM_POWERBROADCAST, sleeping ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
        });
        listener->logind->finishRegistration();
        listener->connection->enterEventLoopAsync();
        m_listener = std::move(listener);
    } catch (const sdbus::Error &) {
        // No system bus here (a container, a test): the process simply never hears of sleep.
    }
}

CPowerEventWatch::~CPowerEventWatch()
{
    if (!m_listener)
        return;
    m_listener->connection->leaveEventLoop();
    m_listener->logind.reset();
}
