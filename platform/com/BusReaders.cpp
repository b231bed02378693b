#include "platform/com/BusReaders.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

CBusReaders::CBusReaders() : m_graceFd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}

CBusReaders::~CBusReaders()
{
    if (m_graceFd >= 0)
        ::close(m_graceFd);
}

void CBusReaders::Enter() { ++m_readers; }

void CBusReaders::Leave()
{
    if (--m_readers > 0)
        return;
    ArmGrace(++m_leaves);
}

void CBusReaders::ArmGrace(unsigned leaves)
{
    if (m_graceFd < 0 || m_graceArmed.exchange(true))
        return;
    m_leavesAtArming = leaves;
    itimerspec grace{};
    grace.it_value.tv_nsec = std::chrono::nanoseconds(kGrace).count();
    ::timerfd_settime(m_graceFd, 0, &grace, nullptr);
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
    const bool quiet = m_readers.load() == 0 && m_leaves.load() == m_quietAfter;
    const bool reads = quiet || m_blindCalls.load() > 0;
    if (reads)
        m_busThreadReads = true;
    return reads;
}

void CBusReaders::TakeGraceEnd()
{
    std::uint64_t expirations = 0;
    [[maybe_unused]] auto read = ::read(m_graceFd, &expirations, sizeof expirations);
    // Disarmed before the counts are read: a reader leaving from now on arms the timer itself.
    m_graceArmed = false;
    const unsigned leaves = m_leaves.load();
    if (m_readers.load() > 0)
        return; // the reader arms the timer when it leaves
    if (leaves == m_leavesAtArming.load())
        m_quietAfter = leaves; // a whole period since the last reader left
    else
        ArmGrace(leaves); // readers left during the period: one more from now
}
