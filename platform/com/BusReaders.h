#pragma once
// Who reads the input of the process's bus connection. A thread that polls the connection itself
// (an apartment's thread waiting for a reply, or idle in its message loop) is a reader, and
// dispatches whatever it reads. While one is, the bus thread leaves the input alone, so that a
// message wakes only the thread that reads it, as a plain method call wakes only its caller.
// The bus thread reads again:
//  - once a grace period has passed after the last reader stopped (a thread that calls again at
//    once keeps the input without waking the bus thread in between), so input that comes while
//    no thread polls waits no longer than one or two periods;
//  - at once while a call waits whose caller reads nothing itself (a thread outside any
//    single-threaded apartment): such a caller wakes the bus thread when it has stopped reading.
// A reader's leaving costs no system call while the grace timer runs: the timer is armed by the
// first leaving after it stopped, and the bus thread, at its expiry, arms it once more when
// readers left meanwhile.

#include <atomic>
#include <chrono>

class CBusReaders {
public:
    static constexpr std::chrono::microseconds kGrace{1000};

    CBusReaders();
    ~CBusReaders();
    CBusReaders(const CBusReaders &) = delete;
    CBusReaders &operator=(const CBusReaders &) = delete;

    // A thread starts or stops polling the connection's input.
    void Enter();
    void Leave();

    // A call starts whose caller reads nothing: true when the bus thread has stopped reading and
    // must be woken to read its reply. Each is ended by EndBlindCall once the call is settled.
    bool StartBlindCall();
    void EndBlindCall();

    // The bus thread, before each poll: whether it reads the input now.
    bool BusThreadReads();
    // Readable when a grace period has passed; the bus thread polls it while it does not read,
    // and calls TakeGraceEnd when it is readable.
    int GraceDescriptor() const { return m_graceFd; }
    void TakeGraceEnd();

private:
    // Arms the grace timer unless it runs already; `leaves` is the count of leavings now.
    void ArmGrace(unsigned leaves);

    std::atomic<int> m_readers{0};
    std::atomic<int> m_blindCalls{0};
    std::atomic<bool> m_busThreadReads{true};
    std::atomic<unsigned> m_leaves{0}; // how often the last reader left
    std::atomic<bool> m_graceArmed{false};
    std::atomic<unsigned> m_leavesAtArming{0};
    // The bus thread's alone: the count of leavings after which a grace period passed; the bus
    // thread reads while no reader has left since.
    unsigned m_quietAfter = 0;
    int m_graceFd = -1;
};
