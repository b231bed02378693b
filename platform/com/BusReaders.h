#pragma once
// Who reads the input of the process's bus connection. A thread that polls the connection itself
// (an apartment's thread waiting for a reply, or idle in its message loop) is a reader, and
// dispatches whatever it reads. While one is, the bus thread leaves the input alone, so that a
// message wakes only the thread that reads it, as a plain method call wakes only its caller.
// The bus thread reads again:
//  - once a grace period has passed since a reader last stopped, while none polls (a thread that
//    calls again at once keeps the input without waking the bus thread in between), so input that
//    comes while no thread polls waits no longer than one period;
//  - at once while a call waits whose caller reads nothing itself (a thread outside any
//    single-threaded apartment): such a caller wakes the bus thread when it has stopped reading.
// A leaving pushes the grace timer's end to a period from then only when less than half a period
// of it was left: while readers come and go (calls in a row) the timer does not run out and the
// bus thread sleeps. A thread that polls again within a period of the last poll (calls in a row)
// leaves the timer running, so that a call costs no timer change; one that polls again after a
// pause stops it, so that an idle message loop that its own timer wakes now and then (a tick, then
// back to its poll) leaves no timer behind to wake the bus thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

class CBusReaders {
public:
    // Calls in a row a millisecond apart (a loaded machine) keep the timer from running out.
    static constexpr std::chrono::microseconds kGrace{2000};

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
    // Readable when the grace timer has run out; the bus thread polls it while it does not read,
    // and calls TakeGraceEnd when it is readable.
    int GraceDescriptor() const { return m_graceFd; }
    void TakeGraceEnd();

private:
    // Nanoseconds on the monotonic clock (the grace timer's).
    static std::int64_t Now();
    // The timer runs out at `end` from now on (0: it is stopped). The caller holds m_armLock.
    void ArmGrace(std::int64_t end);

    std::atomic<int> m_readers{0};
    std::atomic<int> m_blindCalls{0};
    std::atomic<bool> m_busThreadReads{true};
    // When a reader last stopped; the earliest time for a process that never had one.
    std::atomic<std::int64_t> m_lastLeave{INT64_MIN / 2};
    // When a reader last started polling.
    std::atomic<std::int64_t> m_lastEnter{INT64_MIN / 2};
    std::mutex m_armLock; // held while the timer is set, with the end below
    // Where the running timer ends; 0 while it does not run. Written under m_armLock.
    std::atomic<std::int64_t> m_graceEnd{0};
    int m_graceFd = -1;
};
