#include "LoopThread.h"
#include "platform/sync/CriticalSection.h"

#include "platform/ui/ThreadMessageQueue.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using ui_testing::CLoopThread;
using ui_testing::CreateHandlerWindow;
using ui_testing::Eventually;
using ui_testing::Handler;

namespace {

constexpr UINT WM_TEST = WM_USER + 10;
constexpr UINT WM_TEST_DONE = WM_USER + 11;
constexpr DWORD kPatience = 5000; // ms; only reached when the code under test is broken

std::vector<HANDLE> StartThreads(int count, const std::function<void(int)> &body)
{
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i)
        threads.push_back(StartThread([body, i] { body(i); }));
    return threads;
}

// A file of the kernel's view of one of this process's threads.
std::string TaskFile(DWORD threadId, const char *file)
{
    std::ifstream in("/proc/self/task/" + std::to_string(threadId) + "/" + file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often the thread has gone to sleep: each wake-up of a sleeping thread counts one.
long VoluntarySwitches(DWORD threadId)
{
    const std::string status = TaskFile(threadId, "status");
    const std::string name = "\nvoluntary_ctxt_switches:";
    const auto at = status.find(name);
    return at == std::string::npos ? -1 : std::stol(status.substr(at + name.size()));
}

bool Sleeping(DWORD threadId)
{
    const std::string stat = TaskFile(threadId, "stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

void JoinAll(const std::vector<HANDLE> &threads)
{
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, testing_support::ScaledMs(kPatience)), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
}

} // namespace

TEST(MessageLoopTest, MessagesPostedFromSeveralThreadsKeepEachPostersOrder)
{
    constexpr int kPosters = 3;
    constexpr int kPerPoster = 200;
    std::map<LPARAM, std::vector<WPARAM>> received; // by poster
    Handler handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_TEST)
            return std::nullopt;
        received[lParam].push_back(wParam);
        return 0;
    };
    HWND window = CreateHandlerWindow(&handler);
    ASSERT_TRUE(window);

    auto posters = StartThreads(kPosters, [window](int poster) {
        for (int i = 0; i < kPerPoster; ++i)
            PostMessage(window, WM_TEST, static_cast<WPARAM>(i), poster);
    });
    JoinAll(posters);
    PostQuitMessage(3);

    MSG message;
    BOOL result;
    while ((result = GetMessage(&message, nullptr, 0, 0)) > 0)
        DispatchMessage(&message);
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u) << "the exit code";
    ASSERT_EQ(received.size(), std::size_t(kPosters)) << "the quit request comes after the posted messages";
    for (const auto &[poster, sequence] : received) {
        ASSERT_EQ(sequence.size(), std::size_t(kPerPoster)) << "poster " << poster;
        for (int i = 0; i < kPerPoster; ++i)
            ASSERT_EQ(sequence[i], WPARAM(i)) << "poster " << poster;
    }
    DestroyWindow(window);
}

TEST(MessageLoopTest, PeekFiltersByWindowAndRangeAndCanLeaveTheMessage)
{
    Handler handler;
    HWND first = CreateHandlerWindow(&handler);
    HWND second = CreateHandlerWindow(&handler);
    PostMessage(first, WM_TEST, 1, 0);
    PostMessage(second, WM_TEST_DONE, 2, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_TEST, 3, 0);

    MSG message;
    EXPECT_TRUE(PeekMessage(&message, second, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 2u);
    EXPECT_TRUE(PeekMessage(&message, second, 0, 0, PM_REMOVE)) << "PM_NOREMOVE left it";
    EXPECT_FALSE(PeekMessage(&message, second, 0, 0, PM_REMOVE));

    EXPECT_TRUE(PeekMessage(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u) << "(HWND)-1 selects thread messages";
    EXPECT_EQ(message.hwnd, nullptr);

    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_TEST_DONE, WM_TEST_DONE + 5, PM_REMOVE));
    EXPECT_TRUE(PeekMessage(&message, nullptr, WM_TEST, WM_TEST, PM_REMOVE));
    EXPECT_EQ(message.hwnd, first);
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(first);
    DestroyWindow(second);
}

TEST(MessageLoopTest, PostingToAGoneWindowOrThreadFailsAndItsQueuedMessagesAreNotDelivered)
{
    int delivered = 0;
    Handler handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_TEST)
            ++delivered;
        return std::nullopt;
    };
    HWND window = CreateHandlerWindow(&handler);
    EXPECT_TRUE(PostMessage(window, WM_TEST, 0, 0));
    DestroyWindow(window);
    EXPECT_FALSE(PostMessage(window, WM_TEST, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessage(window, WM_TEST, 0, 0), 0);

    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    EXPECT_EQ(delivered, 0);

    DWORD endedThread = 0;
    HANDLE thread = StartThread([] { PostQuitMessage(0); }, &endedThread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_FALSE(PostThreadMessage(endedThread, WM_TEST, 0, 0));
}

TEST(MessageLoopTest, CrossThreadSendBlocksUntilTheOwnerThreadHasHandledIt)
{
    std::atomic<DWORD> handlingThread = 0;
    std::atomic<bool> handled = false;
    CLoopThread owner([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TEST)
            return std::nullopt;
        handlingThread = GetCurrentThreadId();
        handled = true;
        return static_cast<LRESULT>(wParam * 2);
    });
    // The result is the handler's own: a send that returned before the handler ended could not
    // carry it.
    EXPECT_EQ(SendMessage(owner.Window(), WM_TEST, 21, 0), 42);
    EXPECT_TRUE(handled.load()) << "SendMessage returned before the handler ended";
    EXPECT_EQ(handlingThread.load(), owner.ThreadId());
}

TEST(MessageLoopTest, SameThreadSendCallsTheProcedureDirectly)
{
    int calls = 0;
    Handler handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TEST)
            return std::nullopt;
        ++calls;
        return 7;
    };
    HWND window = CreateHandlerWindow(&handler);
    EXPECT_EQ(SendMessage(window, WM_TEST, 0, 0), 7);
    EXPECT_EQ(calls, 1);
    MSG message;
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) << "nothing was queued";
    DestroyWindow(window);
}

// The user-interface thread waits for a worker that first sends to the user-interface window:
// the wait itself serves the sent message.
TEST(MessageLoopTest, SendToAThreadBlockedInAWaitIsHandledWithoutDeadlock)
{
    std::atomic<DWORD> handlingThread = 0;
    Handler handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TEST)
            return std::nullopt;
        handlingThread = GetCurrentThreadId();
        return 5;
    };
    HWND window = CreateHandlerWindow(&handler);
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<LRESULT> result = 0;
    HANDLE worker = StartThread([&] {
        // The user-interface thread is blocked in its wait before the send.
        EXPECT_TRUE(Eventually([&] { return GetWaitingThreadCount(done) == 1; }));
        result = SendMessage(window, WM_TEST, 0, 0);
        SetEvent(done);
    });
    EXPECT_EQ(WaitForSingleObject(done, testing_support::ScaledMs(kPatience)), WAIT_OBJECT_0);
    EXPECT_EQ(result.load(), 5);
    EXPECT_EQ(handlingThread.load(), GetCurrentThreadId());

    HANDLE objects[2] = {worker, done};
    EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, testing_support::ScaledMs(kPatience)), WAIT_OBJECT_0);
    CloseHandle(worker);
    CloseHandle(done);
    DestroyWindow(window);
}

// A worker that holds a critical section sends to the user-interface thread, which waits for
// that section: the wait for the section serves the sent message, as the platform's waits do.
TEST(MessageLoopTest, SendToAThreadWaitingForACriticalSectionIsHandledWithoutDeadlock)
{
    std::atomic<DWORD> handlingThread = 0;
    Handler handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TEST)
            return std::nullopt;
        handlingThread = GetCurrentThreadId();
        return 7;
    };
    HWND window = CreateHandlerWindow(&handler);
    CCriticalSection section;
    HANDLE locked = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> locking = false;
    std::atomic<LRESULT> result = 0;
    HANDLE worker = StartThread([&] {
        CSingleLock lock(&section);
        SetEvent(locked);
        EXPECT_TRUE(Eventually([&] { return locking.load(); }));
        result = SendMessage(window, WM_TEST, 0, 0);
    });
    EXPECT_EQ(WaitForSingleObject(locked, testing_support::ScaledMs(kPatience)), WAIT_OBJECT_0);
    locking = true;
    {
        CSingleLock lock(&section);
        EXPECT_EQ(result.load(), 7);
        EXPECT_EQ(handlingThread.load(), GetCurrentThreadId());
    }
    EXPECT_EQ(WaitForSingleObject(worker, testing_support::ScaledMs(kPatience)), WAIT_OBJECT_0);
    CloseHandle(worker);
    CloseHandle(locked);
    DestroyWindow(window);
}

// A thread with a message queue that waits for a critical section sleeps until the section is
// released; it does not wake up again and again to look. The worker holds the section a while
// and counts the waiter's wake-ups meanwhile (a loaded machine can only lower that count).
TEST(MessageLoopTest, AThreadWaitingForACriticalSectionSleepsUntilItIsReleased)
{
    Handler handler = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
    HWND window = CreateHandlerWindow(&handler); // the thread's queue
    CCriticalSection section;
    const DWORD waiter = GetCurrentThreadId();
    HANDLE locked = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> locking = false;
    std::atomic<long> wakeUps = -1;
    HANDLE worker = StartThread([&] {
        CSingleLock lock(&section);
        SetEvent(locked);
        ASSERT_TRUE(Eventually([&] { return locking.load() && Sleeping(waiter); }));
        const long before = VoluntarySwitches(waiter);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        wakeUps = VoluntarySwitches(waiter) - before;
    });
    EXPECT_EQ(WaitForSingleObject(locked, kPatience), WAIT_OBJECT_0);
    locking = true;
    {
        CSingleLock lock(&section);
        EXPECT_GE(wakeUps.load(), 0);
        EXPECT_LT(wakeUps.load(), 5); // looking every millisecond would have made hundreds
    }
    EXPECT_EQ(WaitForSingleObject(worker, kPatience), WAIT_OBJECT_0);
    CloseHandle(worker);
    CloseHandle(locked);
    DestroyWindow(window);
}

// The thread that takes a released section may destroy it at once, while the releasing thread
// is still inside Unlock: the release must read nothing of the section after it let it go. Both
// kinds of waiter are taken in turn (a plain thread, and one with a queue that waits on the
// section's release event); AddressSanitizer reports a read of the freed section.
TEST(MessageLoopTest, AWaiterMayDestroyTheSectionAsSoonAsItHasTakenIt)
{
    for (const bool withQueue : {false, true}) {
        for (int round = 0; round < 500; ++round) {
            auto *section = new CCriticalSection;
            std::atomic<DWORD> waiter = 0;
            HANDLE locked = CreateEvent(nullptr, TRUE, FALSE, nullptr);
            HANDLE releaser = StartThread([&] {
                CSingleLock lock(section);
                SetEvent(locked);
                ASSERT_TRUE(Eventually([&] { return waiter.load() != 0 && Sleeping(waiter); }));
            });
            HANDLE taker = StartThread([&] {
                Handler handler = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
                HWND window = withQueue ? CreateHandlerWindow(&handler) : nullptr;
                EXPECT_EQ(WaitForSingleObject(locked, testing_support::ScaledMs(kPatience)), WAIT_OBJECT_0);
                waiter = GetCurrentThreadId();
                section->Lock();
                section->Unlock();
                delete section;
                if (window)
                    DestroyWindow(window);
            });
            for (HANDLE thread : {taker, releaser}) {
                EXPECT_EQ(WaitForSingleObject(thread, testing_support::ScaledMs(kPatience)), WAIT_OBJECT_0);
                CloseHandle(thread);
            }
            CloseHandle(locked);
        }
    }
}

// A handler that itself waits shadows the outer wait; when it returns, the outer wait must still
// serve later sends.
TEST(MessageLoopTest, NestedWaitsKeepServingSentMessages)
{
    HANDLE outerDone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE innerDone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::vector<int> handled;
    std::vector<HANDLE> helpers;
    HWND window = nullptr;
    Handler handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TEST)
            return std::nullopt;
        handled.push_back(static_cast<int>(wParam));
        if (wParam == 1) {
            // Waits inside a handler; a second sender's message releases the wait.
            helpers.push_back(StartThread([&] { SendMessage(window, WM_TEST, 2, 0); }));
            EXPECT_EQ(WaitForSingleObject(innerDone, testing_support::ScaledMs(kPatience)), WAIT_OBJECT_0);
        } else if (wParam == 2) {
            SetEvent(innerDone);
        }
        return 0;
    };
    window = CreateHandlerWindow(&handler);
    HANDLE sender = StartThread([&] {
        SendMessage(window, WM_TEST, 1, 0);
        SendMessage(window, WM_TEST, 3, 0); // reaches the outer wait again
        SetEvent(outerDone);
    });
    const DWORD waited = WaitForSingleObject(outerDone, testing_support::ScaledMs(kPatience));
    MSG message;
    PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE); // releases a stuck sender if the test fails
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3}));
    helpers.push_back(sender);
    JoinAll(helpers);
    CloseHandle(outerDone);
    CloseHandle(innerDone);
    DestroyWindow(window);
}

// Two threads that send to each other: each serves the other's message while it waits.
TEST(MessageLoopTest, ThreadsSendingToEachOtherDoNotDeadlock)
{
    HWND mine = nullptr;
    std::atomic<int> served = 0;
    CLoopThread other([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TEST)
            return std::nullopt;
        return SendMessage(mine, WM_TEST_DONE, 0, 0) + 1; // back to the blocked sender
    });
    Handler handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TEST_DONE)
            return std::nullopt;
        ++served;
        return 10;
    };
    mine = CreateHandlerWindow(&handler);
    EXPECT_EQ(SendMessage(other.Window(), WM_TEST, 0, 0), 11);
    EXPECT_EQ(served.load(), 1);
    DestroyWindow(mine);
}

TEST(MessageLoopTest, ASenderIsReleasedWhenTheOwnerThreadEnds)
{
    HANDLE created = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> release = false;
    Handler handler;
    HWND window = nullptr;
    DWORD ownerId = 0;
    HANDLE owner = StartThread(
        [&] {
            window = CreateHandlerWindow(&handler);
            SetEvent(created);
            // Ends without ever serving its queue: the pending send is released, its window goes.
            while (!release)
                Sleep(1);
        },
        &ownerId);
    WaitForSingleObject(created, INFINITE);
    HANDLE sender = StartThread([&] { EXPECT_EQ(SendMessage(window, WM_TEST, 0, 0), 0); });
    EXPECT_TRUE(Eventually([&] {
        const auto queue = CThreadMessageQueue::OfThread(ownerId);
        return queue && queue->HasSentMessages();
    })) << "the send waits in the owner's queue";
    release = true;
    EXPECT_EQ(WaitForSingleObject(sender, testing_support::ScaledMs(kPatience)), WAIT_OBJECT_0);
    WaitForSingleObject(owner, INFINITE);
    EXPECT_FALSE(IsWindow(window)) << "a thread's windows end with it";
    CloseHandle(sender);
    CloseHandle(owner);
    CloseHandle(created);
}
