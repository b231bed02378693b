/*
 * Checks window queries, sends with a time-out, hung-thread detection and the recorder of posted
 * messages, using windows that belong to different threads. Plain tests cover class names and the
 * walk over child windows. The time-out tests share a fixture whose window thread can be blocked
 * in its handler and let go again, while a manual clock decides when it counts as hung. A test
 * freezes the thread, sends to it, releases it and then looks at which messages its handler
 * recorded.
 */
#include "LoopThread.h"

#include "platform/ui/PostedMessageRecorder.h"
#include "platform/ui/TimerClock.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using ui_testing::CLoopThread;
using ui_testing::CreateHandlerWindow;
using ui_testing::Eventually;
using ui_testing::Handler;

namespace {

// The fixture's handler records messages from WM_USER upwards, so these three show up in Handled
// while lower-numbered window messages do not.
constexpr UINT WM_ASK = WM_USER + 1;    // answered with 42
constexpr UINT WM_FREEZE = WM_USER + 2; // the handler blocks until released
constexpr UINT WM_CALLBACK = WM_USER + 3;

TEST(WindowQueriesTest, ClassNamesAreCopiedBounded)
{
    Handler handler;
    const HWND window = CreateHandlerWindow(&handler);
    // The size counts the terminator and the result does not. The name has 17 characters: size 18
    // holds it all, 17 cuts it to 16, and 1 leaves room for the terminator alone.
    const struct {
        int size;
        const char *expected;
        int result;
    } cases[] = {{256, "TestHandlerWindow", 17}, {18, "TestHandlerWindow", 17}, {17, "TestHandlerWindo", 16},
                 {5, "Test", 4}, {1, "", 0}};
    for (const auto &c : cases) {
        char narrow[256];
        // Filled with non-zero bytes so that a missing terminator shows up in the string
        // comparison.
        std::memset(narrow, 'x', sizeof narrow);
        EXPECT_EQ(GetClassNameA(window, narrow, c.size), c.result) << c.size;
        EXPECT_STREQ(narrow, c.expected) << c.size;
        char16_t wide[256];
        EXPECT_EQ(GetClassNameW(window, wide, c.size), c.result) << c.size;
        EXPECT_EQ(std::u16string(wide), Utf8ToUtf16(c.expected)) << c.size;
    }
    DestroyWindow(window);
    char name[32];
    // Cleared so that the code read below can only come from the failing call.
    SetLastError(0);
    EXPECT_EQ(GetClassNameA(window, name, sizeof name), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Enumeration callback: lParam carries the caller's vector, and TRUE asks for the next window.
BOOL CollectWindow(HWND hwnd, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND> *>(lParam)->push_back(hwnd);
    return TRUE;
}

// As a caller looks for the HTML view among a host window's descendants.
BOOL FindHtmlView(HWND hwnd, LPARAM lParam)
{
    char name[100];
    if (GetClassNameA(hwnd, name, sizeof name) == 0 || std::string(name) != "Internet Explorer_Server")
        return TRUE;
    *reinterpret_cast<HWND *>(lParam) = hwnd;
    // FALSE ends the walk, and EnumChildWindows then returns FALSE itself. The caller therefore
    // tells a find by the handle, which is written only on a match.
    return FALSE;
}

TEST(WindowQueriesTest, EnumChildWindowsWalksEveryDescendantDepthFirstInZOrder)
{
    ui_testing::EnsureWindowClass("Internet Explorer_Server");
    Handler handler;
    const HWND top = CreateHandlerWindow(&handler);
    // A child created later lies below those before it (tab order).
    const HWND first = CreateHandlerWindow(&handler, top, 1);
    const HWND second = CreateHandlerWindow(&handler, top, 2);
    // The grandchild belongs to another thread, as a browser's view inside a host's window does.
    CLoopThread other(nullptr);
    HWND view = nullptr;
    // A window belongs to the thread that creates it, so the creation has to run over there.
    RunOnWindowThread(other.Window(), [&] {
        view = CreateWindowEx(0, "Internet Explorer_Server", "", WS_CHILD, 0, 0, 5, 5, first, nullptr, nullptr,
                              nullptr);
        return 0;
    });
    ASSERT_NE(view, nullptr);

    std::vector<HWND> all;
    EXPECT_TRUE(EnumChildWindows(top, &CollectWindow, reinterpret_cast<LPARAM>(&all)));
    // The view comes before the second child, which shows that a child's own descendants are
    // walked before its next sibling.
    EXPECT_EQ(all, (std::vector<HWND>{first, view, second}));

    HWND found = nullptr;
    EXPECT_FALSE(EnumChildWindows(top, &FindHtmlView, reinterpret_cast<LPARAM>(&found))) << "stopped";
    EXPECT_EQ(found, view);

    std::vector<HWND> none;
    // No children is not a failure: the callback is not called and the result is still TRUE.
    EXPECT_TRUE(EnumChildWindows(second, &CollectWindow, reinterpret_cast<LPARAM>(&none)));
    EXPECT_TRUE(none.empty());
    // A window can be destroyed only by its own thread, so this is done there, before its
    // ancestors go.
    RunOnWindowThread(other.Window(), [&] { return DestroyWindow(view); });
    DestroyWindow(top);
    EXPECT_FALSE(EnumChildWindows(top, &CollectWindow, reinterpret_cast<LPARAM>(&none)));
}

// A thread with a window on the manual timer clock, whose handler can be frozen: WM_FREEZE blocks
// it until Release, without serving any message.
class SendTimeoutTest : public testing::Test {
protected:
    SendTimeoutTest()
    {
        // Set before the thread starts, so its loop runs on the manual clock from the beginning.
        SetTimerClock(&m_clock);
        m_thread = std::make_unique<CLoopThread>([this](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message >= WM_USER) {
                // Held only for the append. Handled can therefore be called from the test's thread
                // even while this one is frozen.
                std::lock_guard lock(m_lock);
                m_handled.push_back(message);
            }
            if (message == WM_ASK)
                return 42;
            if (message == WM_FREEZE) {
                // A plain wait: unlike the platform's waits it serves no sent message.
                std::unique_lock lock(m_freezeLock);
                m_frozen = true;
                // The condition is checked before sleeping and after each wake-up, so an earlier
                // Release or a spurious wake-up does no harm.
                m_released.wait(lock, [this] { return m_release; });
                m_frozen = false;
                return 0;
            }
            return std::nullopt;
        });
    }
    ~SendTimeoutTest() override
    {
        // A frozen thread cannot get back to its loop to end, so it is let go first. The clock is
        // put back only once the thread is gone.
        Release();
        m_thread.reset();
        SetTimerClock(nullptr);
    }

    void Freeze()
    {
        // Posted, because a plain send would block the test until Release, which the test itself
        // has to call.
        PostMessage(m_thread->Window(), WM_FREEZE, 0, 0);
        ASSERT_TRUE(Eventually([this] { return m_frozen.load(); }));
    }
    void Release()
    {
        {
            // Changing the flag under the lock keeps the notice from falling between the handler's
            // check and its sleep. The flag is not reset, so a test can freeze the thread only
            // once.
            std::lock_guard lock(m_freezeLock);
            m_release = true;
        }
        m_released.notify_all();
    }
    std::vector<UINT> Handled()
    {
        std::lock_guard lock(m_lock);
        return m_handled;
    }

    CManualTimerClock m_clock;
    std::mutex m_freezeLock;
    std::condition_variable m_released;
    bool m_release = false;
    std::atomic<bool> m_frozen{false};
    std::mutex m_lock;
    std::vector<UINT> m_handled;
    std::unique_ptr<CLoopThread> m_thread;
};

TEST_F(SendTimeoutTest, AnswersFromTheCallersOwnWindowAndFromAnotherThread)
{
    Handler own = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_ASK)
            return static_cast<LRESULT>(wParam * 2);
        return std::nullopt;
    };
    const HWND mine = CreateHandlerWindow(&own);
    DWORD_PTR result = 0;
    // The window is this thread's own, so its handler runs at once and a time-out of 0 does not
    // matter: 21 * 2 gives 42.
    EXPECT_NE(SendMessageTimeoutA(mine, WM_ASK, 21, 0, SMTO_ABORTIFHUNG, 0, &result), 0);
    EXPECT_EQ(result, 42u) << "a direct call, whatever the time-out";
    DestroyWindow(mine);

    result = 0;
    EXPECT_NE(SendMessageTimeoutW(m_thread->Window(), WM_ASK, 0, 0, SMTO_ABORTIFHUNG, 10000, &result), 0);
    EXPECT_EQ(result, 42u);
    EXPECT_FALSE(IsHungAppWindow(m_thread->Window())) << "a thread waiting for input is not hung";

    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(mine, WM_ASK, 0, 0, SMTO_NORMAL, 1000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(SendTimeoutTest, AbortIfHungFailsAtOnceForAFrozenThread)
{
    Freeze();
    EXPECT_FALSE(IsHungAppWindow(m_thread->Window())) << "busy for less than 5 s";
    // Only the manual clock moves, so the thread becomes hung without the test waiting five
    // seconds.
    m_clock.Advance(5000); // no message taken for 5 s
    EXPECT_TRUE(IsHungAppWindow(m_thread->Window()));

    // A value the handler does not return, so a result written despite the failure would be
    // noticed.
    DWORD_PTR result = 7;
    SetLastError(0);
    // Were the hung thread waited for, this would not return before the test's time limit.
    EXPECT_EQ(SendMessageTimeoutA(m_thread->Window(), WM_ASK, 0, 0, SMTO_ABORTIFHUNG, 600000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 7u) << "no result is written";

    Release();
    // The thread needs a moment to leave its handler and take messages again, so the state is
    // polled before the next send.
    ASSERT_TRUE(Eventually([this] { return !IsHungAppWindow(m_thread->Window()); }));
    EXPECT_NE(SendMessageTimeoutA(m_thread->Window(), WM_ASK, 0, 0, SMTO_ABORTIFHUNG, 10000, &result), 0);
    EXPECT_EQ(result, 42u);
}

TEST_F(SendTimeoutTest, ABusyLiveThreadTimesOutAndNeverHandlesTheMessage)
{
    Freeze();
    DWORD_PTR result = 7;
    SetLastError(0);
    // The clock has not been advanced, so the thread counts as busy and not as hung. The flag does
    // not cut the wait short and the 50 ms run out.
    EXPECT_EQ(SendMessageTimeoutA(m_thread->Window(), WM_ASK, 0, 0, SMTO_ABORTIFHUNG, 50, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

    Release();
    // A message sent after it is handled; the timed-out one never is.
    EXPECT_EQ(SendMessage(m_thread->Window(), WM_CALLBACK, 0, 0), 0);
    EXPECT_EQ(Handled(), (std::vector<UINT>{WM_FREEZE, WM_CALLBACK}));
}

TEST_F(SendTimeoutTest, TheWaitingCallerServesMessagesSentToIt)
{
    // The other thread answers only after sending to this thread's window, which this thread
    // must serve while it waits in its own send.
    std::atomic<bool> calledBack{false};
    Handler mine = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_CALLBACK)
            return std::nullopt;
        calledBack = true;
        return 5;
    };
    // Created on the test's thread, so WM_CALLBACK can be handled only while that thread serves
    // sent messages.
    const HWND window = CreateHandlerWindow(&mine);
    CLoopThread asker([window](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_ASK)
            return SendMessage(window, WM_CALLBACK, 0, 0) + 37;
        return std::nullopt;
    });
    DWORD_PTR result = 0;
    // The asker gets 5 from the callback and adds 37, giving 42. If this wait did not serve
    // WM_CALLBACK, each thread would be waiting for the other until the time-out.
    EXPECT_NE(SendMessageTimeoutA(asker.Window(), WM_ASK, 0, 0, SMTO_NORMAL, 600000, &result), 0);
    EXPECT_TRUE(calledBack);
    EXPECT_EQ(result, 42u);
    DestroyWindow(window);
}

TEST(PostedMessageRecorderTest, RecordsWhatIsPostedToItsWindowInOrder)
{
    CLoopThread target(nullptr);
    CLoopThread bystander(nullptr);
    // Exists before the poster starts, so the first message cannot be missed.
    CPostedMessageRecorder recorder(target.Window());
    HANDLE poster = StartThread([&] {
        for (WPARAM i = 0; i < 3; ++i)
            PostMessage(target.Window(), WM_USER + 10, i, 0);
        PostMessage(bystander.Window(), WM_USER + 10, 99, 0);
        PostMessage(target.Window(), WM_USER + 11, 0, 0);
    });
    // This message is posted last, after the one to the bystander, so once it is seen the other
    // four have been posted too.
    ASSERT_TRUE(recorder.WaitFor(WM_USER + 11, 10000));
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
    const auto messages = recorder.Messages();
    // Three numbered messages and the closing one; the fifth went to the bystander's window and
    // must not be recorded.
    ASSERT_EQ(messages.size(), 4u);
    for (WPARAM i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[i].message, WM_USER + 10);
        EXPECT_EQ(messages[i].wParam, i);
        EXPECT_EQ(messages[i].hwnd, target.Window());
    }
    EXPECT_EQ(messages[3].message, WM_USER + 11);
}

} // namespace
