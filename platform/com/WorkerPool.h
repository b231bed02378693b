#pragma once
// The threads that run the multithreaded apartment's incoming work, and the waits that
// CoWaitForMultipleHandles makes for a single-threaded apartment. Each piece of work gets a
// thread of its own at once (work may wait for other work, so none waits for a busy thread), but
// a thread that has finished its work waits for the next instead of ending, so a call does not
// pay for starting a thread. A few idle threads are kept; more end when their work is done.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class CWorkerPool {
public:
    // The process's pool (never destroyed: its idle threads wait in it until the process ends).
    static CWorkerPool &Instance();

    explicit CWorkerPool(int keptIdle) : m_keptIdle(keptIdle) {}
    // Runs `work` on an idle thread of the pool or a new one; false when no thread can be started.
    bool Run(std::function<void()> work);
    // Threads waiting for work now.
    int IdleThreads();

private:
    void Serve();

    const int m_keptIdle;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work; // never longer than m_idle
    int m_idle = 0;                           // threads waiting for work
};
