/*
 * Exercises windows first as plain handles and then through CWnd objects attached to them. The
 * plain windows pass their messages to a Handler, which answers with a value or returns nullopt to
 * leave the message to further handling. CreateHandlerWindow gets the handler's address, so each
 * test declares the handler before the window and keeps it alive until the window is gone. The
 * CWnd tests follow a message from the queue or a direct send through the message map, or through
 * a chain of subclassing objects, down to the window's own procedure, and check what stays
 * attached after destruction.
 */
#include "LoopThread.h"

#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ui_testing::CLoopThread;
using ui_testing::CreateHandlerWindow;
using ui_testing::Handler;

namespace {

// Records the life-cycle messages of every window it handles, tagged with the window's id.
struct SLifecycleLog {
    std::vector<std::string> entries;
    // The lambda captures this, so the log has to stay where it was built: a copy's handler would
    // still write into the original's entries. The id is read from the window on each message,
    // which works even in WM_NCDESTROY.
    Handler handler = [this](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        const std::string id = std::to_string(GetDlgCtrlID(hwnd));
        if (message == WM_CREATE)
            entries.push_back("create " + id);
        else if (message == WM_DESTROY)
            entries.push_back("destroy " + id);
        else if (message == WM_NCDESTROY)
            entries.push_back("ncdestroy " + id);
        return std::nullopt;
    };
};

} // namespace

TEST(WindowTest, DestructionReachesTheWindowThenItsChildrenAndEndsWithNcDestroy)
{
    SLifecycleLog log;
    HWND parent = CreateHandlerWindow(&log.handler);
    HWND first = CreateHandlerWindow(&log.handler, parent, 1);
    HWND second = CreateHandlerWindow(&log.handler, parent, 2);
    EXPECT_EQ(GetDlgItem(parent, 2), second);
    EXPECT_EQ(GetParent(first), parent);
    EXPECT_TRUE(DestroyWindow(parent));
    // The parent hears WM_DESTROY while its children still exist. Each child then finishes both of
    // its messages before the next one starts, and the parent's WM_NCDESTROY closes the sequence.
    // The parent was given no id and logs as 0.
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"create 0", "create 1", "create 2", "destroy 0", "destroy 1",
                                        "ncdestroy 1", "destroy 2", "ncdestroy 2", "ncdestroy 0"}));
    for (HWND hwnd : {parent, first, second})
        EXPECT_FALSE(IsWindow(hwnd));
    // A handle that is already dead is refused rather than destroyed twice.
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST(WindowTest, CreationFailsForAnUnknownClassOrARefusingProcedure)
{
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

    HWND created = nullptr;
    // The handle is noted on each message because the creating call returns null and would leave
    // the test nothing to check.
    Handler refuse = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        created = hwnd;
        // Only WM_CREATE is answered, and -1 there cancels the creation. Other messages get
        // nullopt and take their usual course.
        return message == WM_CREATE ? std::optional<LRESULT>(-1) : std::nullopt;
    };
    EXPECT_EQ(CreateHandlerWindow(&refuse), nullptr);
    EXPECT_FALSE(IsWindow(created)) << "a refused window is destroyed again";

    WNDCLASS windowClass;
    windowClass.lpfnWndProc = &DefWindowProc;
    windowClass.lpszClassName = "TestHandlerWindow";
    EXPECT_EQ(RegisterClass(&windowClass), 0) << "the name is taken (case-insensitively too)";
    windowClass.lpszClassName = "TESTHANDLERWINDOW";
    EXPECT_EQ(RegisterClass(&windowClass), 0);
}

TEST(WindowTest, PropertiesAreKeptAndTextGoesThroughTheProcedure)
{
    std::vector<std::string> texts;
    Handler handler = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        // The text is copied into a string, since lParam only points at the sender's characters.
        // Returning nullopt afterwards lets the default handling store the text, which the reads
        // below depend on.
        if (message == WM_SETTEXT)
            texts.push_back(reinterpret_cast<LPCSTR>(lParam));
        return std::nullopt;
    };
    HWND window = CreateHandlerWindow(&handler);
    EXPECT_TRUE(SetWindowText(window, "LOGGED_IN"));
    // Six bytes hold five characters and the terminating zero, so the nine characters of LOGGED_IN
    // are cut to five, while the length query still reports nine.
    char buffer[6];
    EXPECT_EQ(GetWindowText(window, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "LOGGE") << "cut to the buffer";
    EXPECT_EQ(GetWindowTextLength(window), 9);
    EXPECT_EQ(texts, std::vector<std::string>{"LOGGED_IN"});

    EXPECT_FALSE(IsWindowVisible(window));
    // ShowWindow returns whether the window was visible before, not whether the call worked: false
    // for the first show, true for the hide. EnableWindow likewise returns whether the window was
    // disabled before.
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(EnableWindow(window, FALSE));
    EXPECT_FALSE(IsWindowEnabled(window));

    // The return value is the previous id, which is 0 for a window created without one.
    EXPECT_EQ(SetWindowLongPtr(window, GWLP_ID, 1020), 0);
    EXPECT_EQ(GetDlgCtrlID(window), 1020);
    // The arguments are position and size, while the rectangle holds edges: 5 + 100 gives right
    // 105, and 6 + 50 gives bottom 56.
    EXPECT_TRUE(MoveWindow(window, 5, 6, 100, 50, TRUE));
    RECT rect;
    EXPECT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.right, 105);
    EXPECT_EQ(rect.bottom, 56);
    DWORD process = 0;
    EXPECT_EQ(GetWindowThreadProcessId(window, &process), GetCurrentThreadId());
    EXPECT_EQ(process, GetCurrentProcessId());
    DestroyWindow(window);
}

TEST(WindowTest, OnlyTheOwnerThreadDestroysAWindowAndOtherThreadsReachItThroughMessages)
{
    std::string text;
    // The window is created on the loop thread, so this test's thread is a stranger to it.
    CLoopThread owner(nullptr);
    EXPECT_FALSE(DestroyWindow(owner.Window()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(SetWindowText(owner.Window(), "Session"));
    char buffer[32];
    EXPECT_EQ(GetWindowText(owner.Window(), buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "Session");
    EXPECT_NE(GetWindowThreadProcessId(owner.Window(), nullptr), GetCurrentThreadId());
}

namespace {

// A window class in the style of the system's: handlers in a message map.
class CSessionWindow : public CWnd {
public:
    // Values from WM_USER up are free for a window class's own messages, so this one cannot
    // collide with a system message.
    static constexpr UINT WM_SESSIONSTATE = WM_USER + 1;
    CSessionWindow()
    {
        // The handlers capture this, so they are tied to this object's address and must not
        // outlive it.
        OnMessage(WM_SESSIONSTATE, [this](WPARAM state, LPARAM) {
            states.push_back(static_cast<int>(state));
            return LRESULT(0);
        });
        OnCommand(1000, [this] { ++loginClicks; });
        OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) {
            destroyed = true;
            return LRESULT(0);
        });
    }
    // Runs after the last message of the window, so the flag shows that destruction went all the
    // way through.
    void PostNcDestroy() override { postNcDestroyed = true; }

    std::vector<int> states;
    int loginClicks = 0;
    bool destroyed = false;
    bool postNcDestroyed = false;
};

} // namespace

TEST(WndTest, TheMessageMapRoutesMessagesAndCommandsAndTheRestGoesToTheDefault)
{
    CSessionWindow window;
    ASSERT_TRUE(window.CreateEx(0, "Veld", 0, RECT{}, HWND_MESSAGE, 0));
    EXPECT_EQ(CWnd::FromHandlePermanent(window.m_hWnd), &window);
    EXPECT_EQ(window.GetWindowText(), "Veld") << "WM_GETTEXT went to the default handling";

    // The posted message waits in the queue until the loop below dispatches it, whereas the three
    // sent commands are handled before their calls return.
    window.PostMessage(CSessionWindow::WM_SESSIONSTATE, 2);
    window.SendMessage(WM_COMMAND, MAKELONG(1000, 0), 0);
    // MAKELONG puts the command id in the low word and the notification code in the high word. Id
    // 1001 has no handler, and code 1 does not match the entry for 1000, so only the first command
    // counts as a click.
    window.SendMessage(WM_COMMAND, MAKELONG(1001, 0), 0);
    window.SendMessage(WM_COMMAND, MAKELONG(1000, 1), 0) /* another notification */;
    MSG message;
    // PeekMessage returns false once the queue is empty, which ends the loop; GetMessage would
    // block there.
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    EXPECT_EQ(window.states, std::vector<int>{2});
    EXPECT_EQ(window.loginClicks, 1);

    // Kept aside because destroying the window clears m_hWnd.
    const HWND hwnd = window.m_hWnd;
    EXPECT_TRUE(window.DestroyWindow());
    EXPECT_TRUE(window.destroyed);
    EXPECT_TRUE(window.postNcDestroyed);
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST(WndTest, TheDestructorDestroysALiveWindow)
{
    HWND hwnd;
    {
        CSessionWindow window;
        ASSERT_TRUE(window.CreateEx(0, "", 0, RECT{}, nullptr, 0));
        hwnd = window.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(hwnd));
}

namespace {

// Subclasses a window and records, under its name, the messages WM_USER + n that reach it.
class CHook final : public CWnd {
public:
    // The log is held by reference and has to outlive the hook.
    CHook(std::string name, std::vector<std::string> &log) : m_name(std::move(name)), m_log(log) {}

protected:
    // Records before passing the message on, so the log lists the hooks from the outermost
    // inwards.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // System messages lie below WM_USER and stay out of the log; WM_USER + 1 is recorded as 1.
        if (message >= WM_USER)
            m_log.push_back(m_name + " " + std::to_string(message - WM_USER));
        // The base class carries the message on to the next procedure in the chain. Without this
        // call neither an earlier hook nor the window would see it.
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    std::string m_name;
    std::vector<std::string> &m_log;
};

} // namespace

TEST(WndTest, SubclassesOfOneWindowChainAndLeaveInAnyOrder)
{
    // When the last hook leaves first, the outermost link goes. When the first leaves first, a
    // link is taken out from under one that is still active, which is the harder case.
    for (const bool firstLeavesFirst : {true, false}) {
        SCOPED_TRACE(firstLeavesFirst ? "first leaves first" : "last leaves first");
        std::vector<std::string> log;
        Handler own = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message >= WM_USER)
                log.push_back("window " + std::to_string(message - WM_USER));
            return std::nullopt;
        };
        const HWND hwnd = CreateHandlerWindow(&own);
        // Read before any hook is attached, to compare with at the end.
        const LONG_PTR ownProcedure = GetWindowLongPtr(hwnd, GWLP_WNDPROC);
        auto first = std::make_unique<CHook>("first", log);
        auto second = std::make_unique<CHook>("second", log);
        ASSERT_TRUE(first->SubclassWindow(hwnd));
        ASSERT_TRUE(second->SubclassWindow(hwnd));
        EXPECT_FALSE(second->SubclassWindow(hwnd)) << "an object subclasses one window once";
        // The lookup by handle gives the first object attached, although the second one sees
        // messages earlier.
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), first.get());
        SendMessage(hwnd, WM_USER + 1, 0, 0);
        EXPECT_EQ(log, (std::vector<std::string>{"second 1", "first 1", "window 1"})) << "the latest first";

        log.clear();
        // A reference to the owning pointer, so that reset() really destroys the hook. The next
        // message would then reach a dead object if the chain still led to it.
        std::unique_ptr<CHook> &leaving = firstLeavesFirst ? first : second;
        EXPECT_EQ(leaving->UnsubclassWindow(), hwnd);
        leaving.reset();
        SendMessage(hwnd, WM_USER + 2, 0, 0);
        const std::string staying = firstLeavesFirst ? "second" : "first";
        EXPECT_EQ(log, (std::vector<std::string>{staying + " 2", "window 2"}));

        (firstLeavesFirst ? second : first)->UnsubclassWindow();
        EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_WNDPROC), ownProcedure) << "the window's own procedure is back";
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
        EXPECT_TRUE(DestroyWindow(hwnd));
    }
}

TEST(WndTest, ADestroyedWindowLetsGoOfEverySubclass)
{
    std::vector<std::string> log;
    Handler own = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
    const HWND hwnd = CreateHandlerWindow(&own);
    CHook first("first", log);
    CHook second("second", log);
    ASSERT_TRUE(first.SubclassWindow(hwnd));
    ASSERT_TRUE(second.SubclassWindow(hwnd));
    // Both hooks are still attached here. Destruction has to clear their handles, because the
    // objects live on until the end of the test.
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(first.m_hWnd, nullptr);
    EXPECT_EQ(second.m_hWnd, nullptr);
    EXPECT_EQ(second.UnsubclassWindow(), nullptr);
}
