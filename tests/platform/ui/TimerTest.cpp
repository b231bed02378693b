#include "LoopThread.h"

#include "platform/ui/TimerClock.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using ui_testing::CLoopThread;
using ui_testing::CreateHandlerWindow;
using ui_testing::Handler;

namespace {

// A window of the test thread on a manual clock; Ticks() serves the queue and returns the timer
// ids delivered, in order.
class TimerTest : public ::testing::Test {
protected:
    TimerTest()
    {
        SetTimerClock(&m_clock);
        m_handler = [this](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_TIMER)
                return std::nullopt;
            m_ticks.push_back(wParam);
            return 0;
        };
        m_window = CreateHandlerWindow(&m_handler);
    }
    ~TimerTest() override
    {
        DestroyWindow(m_window);
        SetTimerClock(nullptr);
    }

    std::vector<UINT_PTR> Ticks()
    {
        m_ticks.clear();
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
        return m_ticks;
    }

    CManualTimerClock m_clock;
    Handler m_handler;
    HWND m_window = nullptr;
    std::vector<UINT_PTR> m_ticks;
};

using Ids = std::vector<UINT_PTR>;

} // namespace

TEST_F(TimerTest, TimersRepeatWithTheirOwnIdsAndIntervals)
{
    EXPECT_EQ(SetTimer(m_window, 1000, 100, nullptr), 1000u);
    EXPECT_EQ(SetTimer(m_window, 1008, 250, nullptr), 1008u);
    EXPECT_EQ(Ticks(), Ids{}) << "nothing is due before the clock moves";
    m_clock.Advance(99);
    EXPECT_EQ(Ticks(), Ids{});
    m_clock.Advance(1);
    EXPECT_EQ(Ticks(), Ids{1000});
    m_clock.Advance(100);
    EXPECT_EQ(Ticks(), Ids{1000});
    m_clock.Advance(50);
    EXPECT_EQ(Ticks(), Ids{1008});
    m_clock.Advance(50);
    EXPECT_EQ(Ticks(), Ids{1000}) << "both repeat";
}

TEST_F(TimerTest, SettingTheSameIdAgainReplacesTheTimer)
{
    SetTimer(m_window, 7, 100, nullptr);
    m_clock.Advance(60);
    SetTimer(m_window, 7, 500, nullptr); // restarts with the new interval
    m_clock.Advance(60);
    EXPECT_EQ(Ticks(), Ids{}) << "the old interval no longer counts";
    m_clock.Advance(440);
    EXPECT_EQ(Ticks(), Ids{7});
    m_clock.Advance(500);
    EXPECT_EQ(Ticks(), Ids{7}) << "one timer, not two";
}

TEST_F(TimerTest, KilledAndDestroyedWindowsTimersStop)
{
    SetTimer(m_window, 1, 100, nullptr);
    SetTimer(m_window, 2, 100, nullptr);
    EXPECT_TRUE(KillTimer(m_window, 1));
    EXPECT_FALSE(KillTimer(m_window, 1)) << "already killed";
    m_clock.Advance(100);
    EXPECT_EQ(Ticks(), Ids{2});

    Handler other;
    HWND second = CreateHandlerWindow(&other);
    SetTimer(second, 3, 100, nullptr);
    DestroyWindow(second);
    m_clock.Advance(100);
    EXPECT_EQ(Ticks(), Ids{2});
    EXPECT_FALSE(KillTimer(second, 3));
}

TEST_F(TimerTest, ALateLoopGetsOneTickNotABacklog)
{
    SetTimer(m_window, 5, 100, nullptr);
    m_clock.Advance(1000);
    EXPECT_EQ(Ticks(), Ids{5});
    m_clock.Advance(99);
    EXPECT_EQ(Ticks(), Ids{}) << "the next tick counts from the delivered one";
    m_clock.Advance(1);
    EXPECT_EQ(Ticks(), Ids{5});
}

namespace {
std::vector<UINT_PTR> g_procTicks;
void RecordTick(HWND, UINT message, UINT_PTR id, DWORD)
{
    if (message == WM_TIMER)
        g_procTicks.push_back(id);
}
} // namespace

TEST_F(TimerTest, ATimerProcedureGetsTheTickInsteadOfTheWindow)
{
    g_procTicks.clear();
    SetTimer(m_window, 4, 100, &RecordTick);
    const UINT_PTR threadTimer = SetTimer(nullptr, 0, 100, &RecordTick);
    EXPECT_NE(threadTimer, 0u);
    m_clock.Advance(100);
    EXPECT_EQ(Ticks(), Ids{}) << "the window procedure sees none";
    std::sort(g_procTicks.begin(), g_procTicks.end());
    Ids expected{4, threadTimer};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(g_procTicks, expected);

    // A WM_TIMER posted with a made-up procedure is not called.
    g_procTicks.clear();
    PostMessage(m_window, WM_TIMER, 9, reinterpret_cast<LPARAM>(&RecordTick));
    Ticks();
    EXPECT_TRUE(g_procTicks.empty());
    KillTimer(nullptr, threadTimer);
}

// A timer armed from a worker thread ticks on the window's own thread, and a loop blocked in
// GetMessage wakes when the clock moves. A marker timer due earlier shows that the long timer
// did not tick before its time: it would have come first.
TEST(TimerThreadTest, AnotherThreadsTimerTicksOnTheOwnerThreadWhenTheClockMoves)
{
    constexpr UINT_PTR kLong = 1001, kMarker = 1002;
    CManualTimerClock clock;
    SetTimerClock(&clock);
    HANDLE ticked = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE marked = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> tickThread = 0;
    std::mutex lock;
    std::vector<UINT_PTR> order;
    {
        CLoopThread owner([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_TIMER)
                return std::nullopt;
            KillTimer(hwnd, wParam);
            {
                std::lock_guard guard(lock);
                order.push_back(wParam);
            }
            if (wParam == kLong) {
                tickThread = GetCurrentThreadId();
                SetEvent(ticked);
            } else {
                SetEvent(marked);
            }
            return 0;
        });
        EXPECT_EQ(SetTimer(owner.Window(), kLong, 30000, nullptr), kLong);
        EXPECT_EQ(SetTimer(owner.Window(), kMarker, 10, nullptr), kMarker);
        clock.Advance(10);
        ASSERT_EQ(WaitForSingleObject(marked, testing_support::PromptMs()), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(ticked, 0), WAIT_TIMEOUT) << "ticked 29990 ms early";
        clock.Advance(29990);
        EXPECT_EQ(WaitForSingleObject(ticked, testing_support::ScaledMs(5000)), WAIT_OBJECT_0);
        EXPECT_EQ(tickThread.load(), owner.ThreadId());
    }
    EXPECT_EQ(order, (std::vector<UINT_PTR>{kMarker, kLong}));
    CloseHandle(marked);
    CloseHandle(ticked);
    SetTimerClock(nullptr);
}

TEST(TimerThreadTest, TheRunningClockDeliversWithoutHelp)
{
    Handler handler;
    int ticks = 0;
    handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TIMER)
            return std::nullopt;
        if (++ticks == 2)
            KillTimer(hwnd, 1);
        PostQuitMessage(0);
        return 0;
    };
    HWND window = CreateHandlerWindow(&handler);
    SetTimer(window, 1, 10, nullptr);
    RunMessageLoop();
    RunMessageLoop();
    EXPECT_EQ(ticks, 2);
    DestroyWindow(window);
}

namespace {

// How often the thread `tid` of this process has gone to sleep of its own accord (its status's
// voluntary_ctxt_switches): a thread that sleeps until something wakes it counts one more each
// time it sleeps again.
long SleepsOf(DWORD tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    const std::string name = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + name.size());
    return -1;
}

// Whether the thread `tid` of this process is asleep now.
bool Asleep(DWORD tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

} // namespace

// A loop that waits for its next timer is woken by a timer armed from another thread only when
// that timer comes sooner: re-arming its timer for later, or arming one that comes after it,
// leaves it asleep (it wakes when the next post comes and has slept once only), while a timer due
// sooner ticks on time.
TEST(TimerThreadTest, ArmingFromAnotherThreadWakesTheLoopOnlyForATimerDueSooner)
{
    constexpr UINT_PTR kLong = 1, kLater = 2, kSoon = 3;
    constexpr UINT kAsk = WM_APP + 1;
    HANDLE asked = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE ticked = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<long> sleepsWhenAsked = -1;
    {
        CLoopThread owner([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message == kAsk) {
                sleepsWhenAsked = SleepsOf(GetCurrentThreadId());
                SetEvent(asked);
                return 0;
            }
            if (message == WM_TIMER && wParam == kSoon) {
                KillTimer(hwnd, kSoon);
                SetEvent(ticked);
                return 0;
            }
            return std::nullopt;
        });
        ASSERT_EQ(SetTimer(owner.Window(), kLong, 600000, nullptr), kLong);
        // The loop has taken the timer into its wait: it wakes for a post and sleeps again.
        PostMessage(owner.Window(), kAsk, 0, 0);
        ASSERT_EQ(WaitForSingleObject(asked, testing_support::PromptMs()), WAIT_OBJECT_0);
        ASSERT_TRUE(ui_testing::Eventually([&] { return Asleep(owner.ThreadId()); }));
        const long sleeps = SleepsOf(owner.ThreadId());

        EXPECT_EQ(SetTimer(owner.Window(), kLong, 600000, nullptr), kLong);
        EXPECT_EQ(SetTimer(owner.Window(), kLater, 1200000, nullptr), kLater);
        // A loop woken is runnable from the waking on, until it sleeps again (and counts it).
        ASSERT_TRUE(ui_testing::Eventually([&] { return Asleep(owner.ThreadId()); }));
        PostMessage(owner.Window(), kAsk, 0, 0);
        ASSERT_EQ(WaitForSingleObject(asked, testing_support::PromptMs()), WAIT_OBJECT_0);
        EXPECT_EQ(sleepsWhenAsked.load(), sleeps) << "the loop woke for a timer that comes later";

        ASSERT_TRUE(ui_testing::Eventually([&] { return Asleep(owner.ThreadId()); }));
        EXPECT_EQ(SetTimer(owner.Window(), kSoon, 10, nullptr), kSoon);
        EXPECT_EQ(WaitForSingleObject(ticked, testing_support::PromptMs()), WAIT_OBJECT_0)
            << "the loop slept on past a timer due sooner";
    }
    CloseHandle(ticked);
    CloseHandle(asked);
}
