#pragma once
// A socket handler for the benchmarks: counts the messages the reader hands on, passes each to
// an optional consumer first, and wakes the waiting main thread at the last one expected.

#include "connection/SocketHandler.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

class CCountingHandler : public ISocketHandler {
public:
    using Consumer = std::function<void(CGenericMessage *)>;

    explicit CCountingHandler(Consumer consumer = {}) : m_consumer(std::move(consumer)) {}

    bool ProcessMessage(CGenericMessage *message) override
    {
        if (m_consumer)
            m_consumer(message);
        std::lock_guard lock(m_lock);
        if (++m_messages == m_expected)
            m_changed.notify_all(); // not before: waking the waiter for each would cost as much as a message
        return true;
    }
    void ProcessSocketShutdown() override
    {
        std::lock_guard lock(m_lock);
        m_shutdown = true;
        m_changed.notify_all();
    }
    // Waits for `messages` messages in all; false when the connection ended first.
    bool WaitFor(int messages)
    {
        std::unique_lock lock(m_lock);
        m_expected = messages;
        m_changed.wait(lock, [&] { return m_messages >= messages || m_shutdown; });
        return m_messages >= messages;
    }

private:
    Consumer m_consumer;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_messages = 0;
    int m_expected = -1;
    bool m_shutdown = false;
};
