#pragma once
// The cross-process calls of a benchmark's operation, counted where they cross: a monitor of the
// run's private session bus (as `busctl monitor` is one) counts every method call between the
// server's connection and its peers: the clients' calls and reference releases, and the server's
// events to its clients. A client's figure and its floor are then compared at the same number of
// hops: the floor is given as many more plain round trips as the client's path made calls beyond
// the floor's.
//
// The monitor reads on a thread of its own. Calls() asks the bus itself for its id from a
// connection of its own and returns once the monitor has seen that question: the calls that reached
// the bus before are counted then (the bus hands them to the monitor in order). The question is not
// counted, and the server is not asked anything, so a server busy in an event waits for nothing.

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench_bus {

class CBusCallCounter {
public:
    // Counts the calls to and from the connection that owns `busName` now.
    explicit CBusCallCounter(const std::string &busName)
    {
        if (sd_bus_open_user(&m_query) < 0)
            throw std::runtime_error("the bus counter cannot reach the session bus");
        const char *owner = nullptr;
        sd_bus_message *reply = nullptr;
        if (sd_bus_call_method(m_query, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetNameOwner", nullptr, &reply, "s",
                               busName.c_str()) < 0 ||
            sd_bus_message_read(reply, "s", &owner) < 0)
            throw std::runtime_error("nobody owns " + busName);
        m_server = owner;
        sd_bus_message_unref(reply);
        const char *self = nullptr;
        sd_bus_get_unique_name(m_query, &self);
        m_self = self ? self : "";

        const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address || sd_bus_new(&m_monitor) < 0 || sd_bus_set_address(m_monitor, address) < 0 ||
            sd_bus_set_bus_client(m_monitor, 1) < 0 || sd_bus_set_monitor(m_monitor, 1) < 0 ||
            sd_bus_start(m_monitor) < 0)
            throw std::runtime_error("the bus counter cannot start its monitor");
        const std::string to = "type='method_call',destination='" + m_server + "'";
        const std::string from = "type='method_call',sender='" + m_server + "'";
        const std::string marks = "type='method_call',sender='" + m_self + "',member='GetId'";
        sd_bus_message *become = nullptr;
        if (sd_bus_message_new_method_call(m_monitor, &become, "org.freedesktop.DBus",
                                           "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                                           "BecomeMonitor") < 0 ||
            sd_bus_message_append(become, "asu", 3, to.c_str(), from.c_str(), marks.c_str(), 0u) < 0 ||
            sd_bus_call(m_monitor, become, 0, nullptr, nullptr) < 0)
            throw std::runtime_error("the bus counter cannot become a monitor");
        sd_bus_message_unref(become);
        m_stop = eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { Read(); });
    }
    ~CBusCallCounter()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stop, &one, sizeof one);
        m_thread.join();
        close(m_stop);
        sd_bus_flush_close_unref(m_monitor);
        sd_bus_flush_close_unref(m_query);
    }
    CBusCallCounter(const CBusCallCounter &) = delete;
    CBusCallCounter &operator=(const CBusCallCounter &) = delete;

    // The calls counted from the start up to now.
    long Calls()
    {
        sd_bus_message *reply = nullptr;
        if (sd_bus_call_method(m_query, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetId", nullptr, &reply, "") < 0)
            throw std::runtime_error("the bus did not answer the counter");
        sd_bus_message_unref(reply);
        std::unique_lock lock(m_lock);
        ++m_marks;
        m_seen.wait(lock, [this] { return m_marksSeen >= m_marks; });
        return m_calls;
    }

private:
    void Read()
    {
        pollfd fds[2] = {{sd_bus_get_fd(m_monitor), 0, 0}, {m_stop, POLLIN, 0}};
        while (true) {
            sd_bus_message *message = nullptr;
            const int processed = sd_bus_process(m_monitor, &message);
            if (processed < 0)
                return;
            if (message) {
                Note(message);
                sd_bus_message_unref(message);
            }
            if (processed > 0)
                continue;
            fds[0].events = static_cast<short>(sd_bus_get_events(m_monitor));
            ::poll(fds, 2, -1);
            if (fds[1].revents)
                return;
        }
    }
    void Note(sd_bus_message *message)
    {
        if (!sd_bus_message_is_method_call(message, nullptr, nullptr))
            return;
        const char *sender = sd_bus_message_get_sender(message);
        const char *destination = sd_bus_message_get_destination(message);
        const bool mark = sender && m_self == sender;
        // The server's own business with the bus (names, matches) is no hop to a client.
        if (!mark && destination && std::strcmp(destination, "org.freedesktop.DBus") == 0)
            return;
        std::lock_guard lock(m_lock);
        if (mark)
            ++m_marksSeen;
        else
            ++m_calls;
        m_seen.notify_all();
    }

    sd_bus *m_query = nullptr;
    sd_bus *m_monitor = nullptr;
    std::string m_server;
    std::string m_self;
    int m_stop = -1;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_seen;
    long m_calls = 0;
    long m_marks = 0;
    long m_marksSeen = 0;
};

} // namespace bench_bus
