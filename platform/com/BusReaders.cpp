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
    // Each last reader's leaving moves the grace's end: a thread that reads again within it
    // keeps the bus thread asleep.
    itimerspec grace{};
    grace.it_value.tv_nsec = std::chrono::nanoseconds(kGrace).count();
    if (m_graceFd >= 0)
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
    const bool reads = m_readers.load() == 0 || m_blindCalls.load() > 0;
    if (reads)
        m_busThreadReads = true;
    return reads;
}

void CBusReaders::TakeGraceEnd()
{
    std::uint64_t expirations = 0;
    [[maybe_unused]] auto read = ::read(m_graceFd, &expirations, sizeof expirations);
}
