#include "platform/com/BusReaders.h"

#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>

#include <poll.h>
#include <sys/timerfd.h>

namespace {

// The bus thread's side of CBusReaders, as its loop drives it: it reads, or waits for the grace
// descriptor and takes each expiry.
class BusReadersTest : public testing::Test {
protected:
    // Waits at most `milliseconds` for the grace timer's next expiry, without taking it.
    bool GraceEnded(int milliseconds = static_cast<int>(testing_support::ScaledMs(10000)))
    {
        pollfd grace{m_readers.GraceDescriptor(), POLLIN, 0};
        return ::poll(&grace, 1, milliseconds) == 1;
    }
    bool GraceTimerRuns() const
    {
        itimerspec left{};
        ::timerfd_gettime(m_readers.GraceDescriptor(), &left);
        return left.it_value.tv_sec != 0 || left.it_value.tv_nsec != 0;
    }
    // Waits for the grace timer's next expiry and takes it; false when none came within the bound.
    bool TakeNextGraceEnd()
    {
        if (!GraceEnded())
            return false;
        m_readers.TakeGraceEnd();
        return true;
    }
    // Takes expiries until the bus thread reads; how many it took, or -1 when the timer stopped
    // before that.
    int ExpiriesUntilTheBusThreadReads()
    {
        for (int expiries = 1; expiries <= 10; ++expiries) {
            if (!TakeNextGraceEnd())
                return -1;
            if (m_readers.BusThreadReads())
                return expiries;
        }
        return -1;
    }

    CBusReaders m_readers;
};

TEST_F(BusReadersTest, TheBusThreadReadsWhileNoThreadEverRead)
{
    ASSERT_GE(m_readers.GraceDescriptor(), 0);
    EXPECT_TRUE(m_readers.BusThreadReads());
}

TEST_F(BusReadersTest, TheBusThreadLeavesTheInputToAReaderAndTakesItBackAGraceAfterItLeft)
{
    m_readers.Enter();
    EXPECT_FALSE(m_readers.BusThreadReads());
    m_readers.Leave();
    // Not at once: a thread that calls again keeps the input.
    EXPECT_FALSE(m_readers.BusThreadReads());
    EXPECT_EQ(ExpiriesUntilTheBusThreadReads(), 1);
}

TEST_F(BusReadersTest, ReadersThatComeAndGoKeepTheInputUntilAGraceHasPassedAfterTheLast)
{
    // Many calls in a row: one timer runs, and expiries while readers come and go do not hand the
    // input back.
    for (int call = 0; call < 100; ++call) {
        m_readers.Enter();
        m_readers.Leave();
    }
    ASSERT_TRUE(TakeNextGraceEnd());
    m_readers.Enter(); // a call in flight at the expiry
    EXPECT_FALSE(m_readers.BusThreadReads());
    m_readers.Leave();
    const int expiries = ExpiriesUntilTheBusThreadReads();
    EXPECT_GE(expiries, 1);
    EXPECT_LE(expiries, 2);
}

// A leaving while the timer has more than half a grace left (calls in a row) need not push the
// timer on, yet the bus thread takes the input back only once a whole grace has passed since that
// leaving, whether or not a reader was in at an end of the timer between. (The second leaving
// comes well into the timer's period, so that taking the input back at the timer's first end
// would show.)
TEST_F(BusReadersTest, TheBusThreadTakesTheInputBackAWholeGraceAfterTheLastLeaving)
{
    using Clock = std::chrono::steady_clock;
    for (const bool readerInAtAnEnd : {false, true}) {
        m_readers.Enter();
        m_readers.Leave();
        const auto firstLeaving = Clock::now();
        m_readers.Enter();
        while (Clock::now() - firstLeaving < CBusReaders::kGrace * 2 / 5) {
        }
        const auto beforeLastLeaving = Clock::now();
        m_readers.Leave();
        if (readerInAtAnEnd) {
            // The end comes as a reader enters: the bus thread, woken by it, takes it while the
            // reader is in.
            ASSERT_TRUE(GraceEnded());
            m_readers.Enter();
            m_readers.TakeGraceEnd();
            EXPECT_FALSE(m_readers.BusThreadReads());
            m_readers.Leave(); // the timer has run out: this leaving starts it again
        }
        const int expiries = ExpiriesUntilTheBusThreadReads();
        EXPECT_GE(expiries, 1) << readerInAtAnEnd;
        EXPECT_LE(expiries, 2) << readerInAtAnEnd;
        EXPECT_GE(Clock::now() - beforeLastLeaving, CBusReaders::kGrace) << readerInAtAnEnd;
    }
}

// Calls in a row, each a reader's poll ending as its reply comes: the first leaving starts the
// timer, and the calls after it neither stop it nor set it again, so a call costs no timer change.
// (A call that the machine holds up for a whole grace is a pause, not a call in a row: the round
// is tried again.)
TEST_F(BusReadersTest, CallsInARowLeaveTheGraceTimerRunning)
{
    using Clock = std::chrono::steady_clock;
    bool inARow = false;
    for (int round = 0; round < 100 && !inARow; ++round) {
        const auto roundStart = Clock::now();
        m_readers.Enter();
        m_readers.Leave();
        itimerspec started{};
        ::timerfd_gettime(m_readers.GraceDescriptor(), &started);
        m_readers.Enter();
        const bool runsWhileInside = GraceTimerRuns();
        m_readers.Leave();
        itimerspec after{};
        ::timerfd_gettime(m_readers.GraceDescriptor(), &after);
        if (Clock::now() - roundStart >= CBusReaders::kGrace / 2)
            continue;
        inARow = true;
        EXPECT_TRUE(runsWhileInside);
        // Not set again: what is left only went down.
        const auto left = [](const itimerspec &timer) {
            return std::chrono::seconds(timer.it_value.tv_sec) + std::chrono::nanoseconds(timer.it_value.tv_nsec);
        };
        EXPECT_GT(left(after).count(), 0);
        EXPECT_LE(left(after), left(started));
    }
    EXPECT_TRUE(inARow) << "no two calls came within half a grace of each other in 100 rounds";
}

// An idle message loop that its own timer wakes now and then: each tick it leaves its poll and
// comes back at once, long after it last came back. The reader back stops the timer its leaving
// started, so the bus thread is not woken by it; the loop's last leaving hands the input back a
// grace later as ever.
TEST_F(BusReadersTest, AReaderBackBeforeTheGraceEndsLeavesNoTimerToWakeTheBusThread)
{
    using Clock = std::chrono::steady_clock;
    m_readers.Enter();
    for (int tick = 0; tick < 3; ++tick) {
        const auto polling = Clock::now();
        while (Clock::now() - polling < CBusReaders::kGrace * 2) {
        }
        m_readers.Leave();
        m_readers.Enter();
        EXPECT_FALSE(GraceTimerRuns()) << tick;
        EXPECT_FALSE(GraceEnded(0)) << tick;
        EXPECT_FALSE(m_readers.BusThreadReads()) << tick;
    }
    m_readers.Leave();
    EXPECT_EQ(ExpiriesUntilTheBusThreadReads(), 1);
}

TEST_F(BusReadersTest, AReaderWhoLeftAfterTheInputWasHandedBackTakesItAgainForAGrace)
{
    m_readers.Enter();
    m_readers.Leave();
    ASSERT_EQ(ExpiriesUntilTheBusThreadReads(), 1);
    m_readers.Enter();
    m_readers.Leave();
    EXPECT_FALSE(m_readers.BusThreadReads());
    EXPECT_EQ(ExpiriesUntilTheBusThreadReads(), 1);
}

TEST_F(BusReadersTest, ABlindCallMakesTheBusThreadReadWhileAReaderIsIn)
{
    m_readers.Enter();
    EXPECT_FALSE(m_readers.BusThreadReads());
    // The bus thread had stopped reading: the caller must wake it.
    EXPECT_TRUE(m_readers.StartBlindCall());
    EXPECT_TRUE(m_readers.BusThreadReads());
    EXPECT_FALSE(m_readers.StartBlindCall()); // it reads now
    m_readers.EndBlindCall();
    m_readers.EndBlindCall();
    EXPECT_FALSE(m_readers.BusThreadReads());
    m_readers.Leave();
}

} // namespace
