#include "platform/com/BusReaders.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kGraceNs = std::chrono::nanoseconds(CBusReaders::kGrace).count();

} // namespace

CBusReaders::CBusReaders() : m_graceFd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}

CBusReaders::~CBusReaders()
{
    if (m_graceFd >= 0)
        ::close(m_graceFd);
}

std::int64_t CBusReaders::Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void CBusReaders::Enter()
{
    const std::int64_t now = Now();
    const std::int64_t previous = m_lastEnter.exchange(now);
    if (m_readers++ > 0 || m_graceEnd.load() == 0)
        return;
    // Calls in a row leave the timer running: the next leavings need not set it again, and an end
    // that comes while a reader polls only wakes the bus thread to look.
    if (now - previous < kGraceNs)
        return;
    // A reader back after a pause (an idle loop's tick) stops the timer its leaving started, so
    // that nobody is woken at its end while it polls.
    std::lock_guard lock(m_armLock);
    if (m_graceEnd.load() != 0)
        ArmGrace(0);
}

void CBusReaders::Leave()
{
    // Stamped before the count drops: the bus thread that sees no reader sees this leaving too.
    const std::int64_t now = Now();
    m_lastLeave = now;
    if (--m_readers > 0 || m_graceFd < 0)
        return;
    // A timer with more than half a period left ends within a period of this leaving; at its end
    // the bus thread waits out the rest.
    if (m_graceEnd.load() - now > kGraceNs / 2)
        return;
    std::lock_guard lock(m_armLock);
    if (m_graceEnd.load() - now <= kGraceNs / 2)
        ArmGrace(now + kGraceNs);
}

void CBusReaders::ArmGrace(std::int64_t end)
{
    m_graceEnd = end;
    itimerspec grace{}; // all zero stops the timer, and takes back an end not yet read
    grace.it_value.tv_sec = end / 1'000'000'000;
    grace.it_value.tv_nsec = end % 1'000'000'000;
    ::timerfd_settime(m_graceFd, TFD_TIMER_ABSTIME, &grace, nullptr);
}

bool CBusReaders::StartBlindCall()
{
    ++m_blindCalls;
    // The bus thread publishes that it stops reading before it looks at the count, and this
    // looks at what it published after counting: one of the two sees the other.
    return !m_busThreadReads.load();
}

void CBusReaders::EndBlindCall() { --m_blindCalls; }

bool CBusReaders::BusThreadReads()
{
    if (m_graceFd < 0)
        return true; // without a grace timer nothing would end a pause: the bus thread always reads
    m_busThreadReads = false;
    const bool quiet = m_readers.load() == 0 && Now() - m_lastLeave.load() >= kGraceNs;
    const bool reads = quiet || m_blindCalls.load() > 0;
    if (reads)
        m_busThreadReads = true;
    return reads;
}

void CBusReaders::TakeGraceEnd()
{
    std::uint64_t expirations = 0;
    [[maybe_unused]] auto read = ::read(m_graceFd, &expirations, sizeof expirations);
    std::lock_guard lock(m_armLock);
    // Marked stopped before the counts are read: a reader leaving from now on arms the timer
    // itself.
    m_graceEnd = 0;
    if (m_readers.load() > 0)
        return; // the reader arms the timer when it leaves
    const std::int64_t end = m_lastLeave.load() + kGraceNs;
    if (end > Now())
        ArmGrace(end); // a reader left during the period: the rest of a period from its leaving
}
