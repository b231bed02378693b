/*
 * Checks how windows are painted by reading back the record of a window's last paint. The fixture
 * builds a shown parent and child on the test's own thread, so an invalid area is painted when the
 * test forces an update or turns the loop. A child's paint runs both handlers, because the child
 * asks its parent for colours before it draws. Tests compare the record's serial before and after
 * a step to tell whether a paint took place. The last test has its window on another thread, so it
 * waits for the record instead.
 */
#include "LoopThread.h"

#include "testing/support/Deadline.h"

#include "platform/ui/BitmapPixels.h"
#include "platform/ui/DC.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <vector>

using ui_testing::CreateHandlerWindow;
using ui_testing::Handler;

namespace {

// The three bytes are equal, so the value is the same grey whichever way red and blue are ordered.
constexpr COLORREF kStripBackground = 0xA7A7A7;

// A parent that colours its static children as the colour strip's dialog does, and a child that
// paints as a static control does by default: it asks its parent, fills with the brush and draws
// its text.
class PaintTest : public ::testing::Test {
protected:
    // The text is set and both windows are shown before UpdateWindow, so the child has already
    // painted once when a test starts. Tests rely on that record as their baseline.
    void SetUp() override
    {
        m_parent = CreateHandlerWindow(&m_parentHandler);
        m_child = CreateHandlerWindow(&m_childHandler, m_parent, 1020);
        SetWindowText(m_child, " Options");
        ShowWindow(m_parent, SW_SHOW);
        ShowWindow(m_child, SW_SHOW);
        UpdateWindow(m_child);
    }
    // Destroying the parent takes the child with it. This runs before the fixture's members go, so
    // handlers and brush still exist for messages sent during destruction.
    void TearDown() override { DestroyWindow(m_parent); }

    // Runs the thread's loop until nothing is left to handle.
    static void TurnTheLoop()
    {
        MSG message;
        // The null window lets messages for all the thread's windows through. WM_PAINT comes back
        // as long as an area is invalid, so this loop ends only if the paint handlers validate
        // theirs, as BeginPaint does.
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
    }

    SPaintRecord LastPaint(HWND hwnd)
    {
        SPaintRecord paint;
        // An ASSERT cannot be used in a function that returns a value, so a missing record fails
        // the test but still hands back a default one.
        EXPECT_TRUE(GetLastPaint(hwnd, &paint));
        return paint;
    }

    CBrush m_stripBrush{kStripBackground};
    // Filled in order of arrival, starting with the paint in SetUp, so a test clears it before the
    // step it wants to watch.
    std::vector<UINT> m_childMessages; // WM_PAINT and WM_ERASEBKGND
    Handler m_parentHandler = [this](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_CTLCOLORSTATIC)
            return std::nullopt;
        // WM_CTLCOLORSTATIC carries the child's context in wParam. The colours set on it remain
        // after the return and apply to the child's DrawText, while the brush goes back as the
        // result and stays owned by the fixture.
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(255, 0, 0));
        SetBkColor(dc, kStripBackground);
        return reinterpret_cast<LRESULT>(HBRUSH(m_stripBrush));
    };
    Handler m_childHandler = [this](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Noted before any handling. An erase sent from within BeginPaint is therefore listed
        // after the WM_PAINT that caused it.
        if (message == WM_PAINT || message == WM_ERASEBKGND)
            m_childMessages.push_back(message);
        if (message != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(hwnd, &paint);
        // Must come before the drawing: the call supplies the brush for FillRect and also lets the
        // parent set the text colours on this context.
        const HBRUSH brush = SendControlColour(hwnd, dc, WM_CTLCOLORSTATIC);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, brush);
        char text[64];
        GetWindowText(hwnd, text, sizeof text);
        DrawText(dc, text, -1, &client, DT_SINGLELINE);
        EndPaint(hwnd, &paint);
        return 0;
    };
    HWND m_parent = nullptr;
    HWND m_child = nullptr;
};

} // namespace

TEST_F(PaintTest, UpdateWindowPaintsAtOnceWithTheParentsColoursAndInvalidateWaitsForTheLoop)
{
    SPaintRecord paint = LastPaint(m_child);
    EXPECT_EQ(paint.state.textColour, RGB(255, 0, 0));
    EXPECT_EQ(paint.state.backColour, kStripBackground);
    EXPECT_EQ(paint.controlBrushColour, kStripBackground);
    // Stops the test here if the count is wrong, since the next lines index both calls.
    ASSERT_EQ(paint.calls.size(), 2u);
    EXPECT_EQ(paint.calls[0].kind, EDrawCall::FillRect);
    EXPECT_EQ(paint.calls[0].brushColour, kStripBackground);
    EXPECT_EQ(paint.calls[1].kind, EDrawCall::DrawText);
    EXPECT_EQ(paint.calls[1].text, " Options");
    EXPECT_EQ(paint.calls[1].state.textColour, RGB(255, 0, 0));

    SetWindowText(m_child, " Services");
    InvalidateRect(m_child, nullptr, TRUE);
    // Neither the new text nor the invalidation has painted anything yet, so the record is still
    // the earlier one.
    EXPECT_EQ(LastPaint(m_child).serial, paint.serial);
    TurnTheLoop();
    const SPaintRecord next = LastPaint(m_child);
    EXPECT_EQ(next.serial, paint.serial + 1);
    EXPECT_EQ(next.calls.at(1).text, " Services");
}

TEST_F(PaintTest, EraseComesFirstOnlyWhenAskedAndPaintsJoinTheirRectangles)
{
    m_childMessages.clear();
    RECT left{0, 0, 2, 2};
    RECT right{5, 1, 8, 9};
    // The pending area becomes the bounding box of both rectangles: (0,0,2,2) and (5,1,8,9) give
    // (0,0,8,9), including the gap between x 2 and 5.
    InvalidateRect(m_child, &left, FALSE);
    InvalidateRect(m_child, &right, FALSE);
    RECT pending;
    ASSERT_TRUE(GetUpdateRect(m_child, &pending, FALSE));
    EXPECT_EQ(pending.right, 8);
    EXPECT_EQ(pending.bottom, 9);
    UpdateWindow(m_child);
    // Both invalidations passed FALSE for erase, so WM_PAINT arrives alone.
    EXPECT_EQ(m_childMessages, std::vector<UINT>{WM_PAINT});
    EXPECT_FALSE(GetUpdateRect(m_child, &pending, FALSE));
    const SPaintRecord paint = LastPaint(m_child);
    EXPECT_EQ(paint.paintRect.left, 0);
    EXPECT_EQ(paint.paintRect.right, 8);

    m_childMessages.clear();
    RedrawWindow(m_child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // BeginPaint sends the erase, so it follows WM_PAINT in the list but still precedes the fill
    // and the text.
    EXPECT_EQ(m_childMessages, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(PaintTest, TheClipBoxIsWhatTheContextMayDrawOn)
{
    auto clipBox = [](HDC dc) {
        // Starts from values no case expects, so a call that leaves the rectangle untouched is
        // noticed.
        RECT rect{-1, -1, -1, -1};
        const int kind = GetClipBox(dc, &rect);
        return std::make_pair(kind, std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom});
    };
    RECT client;
    GetClientRect(m_child, &client);
    const RECT part{2, 1, 7, 5};
    InvalidateRect(m_child, &part, FALSE);
    PAINTSTRUCT paint;
    // Called directly rather than from a WM_PAINT handler; the update rectangle left by
    // InvalidateRect is what clips this context.
    const HDC painting = BeginPaint(m_child, &paint);
    EXPECT_EQ(clipBox(painting), std::make_pair(SIMPLEREGION, std::vector<LONG>{2, 1, 7, 5})) << "a paint: its update rectangle";
    EndPaint(m_child, &paint);
    const HDC window = GetDC(m_child);
    EXPECT_EQ(clipBox(window), std::make_pair(SIMPLEREGION, std::vector<LONG>{0, 0, client.right, client.bottom}));
    ReleaseDC(m_child, window);
    const HDC screen = GetDC(nullptr);
    EXPECT_EQ(clipBox(screen), std::make_pair(SIMPLEREGION, std::vector<LONG>{0, 0, 1920, 1080}));
    const HDC memory = CreateCompatibleDC(screen);
    EXPECT_EQ(clipBox(memory), std::make_pair(SIMPLEREGION, std::vector<LONG>{0, 0, 1, 1})) << "its first one-pixel bitmap";
    const HBITMAP bitmap = CreateCompatibleBitmap(memory, 30, 20);
    const HGDIOBJ before = SelectObject(memory, bitmap);
    EXPECT_EQ(clipBox(memory), std::make_pair(SIMPLEREGION, std::vector<LONG>{0, 0, 30, 20}));
    // The first bitmap goes back in before the other is deleted, because a bitmap should not be
    // deleted while it is selected into a context.
    SelectObject(memory, before);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(clipBox(memory).first, 0) << "a stale context";
}

TEST_F(PaintTest, HiddenWindowsAndWindowsWithoutRedrawAreNotPainted)
{
    const unsigned serial = LastPaint(m_child).serial;
    struct SCase {
        const char *what;
        // Plain function pointers are enough because the lambdas in the table capture nothing.
        void (*prepare)(HWND);
        void (*restore)(HWND);
    };
    const SCase cases[] = {
        {"hidden", [](HWND hwnd) { ShowWindow(hwnd, SW_HIDE); }, [](HWND hwnd) { ShowWindow(hwnd, SW_SHOW); }},
        {"redraw off", [](HWND hwnd) { SendMessage(hwnd, WM_SETREDRAW, FALSE, 0); },
         [](HWND hwnd) { SendMessage(hwnd, WM_SETREDRAW, TRUE, 0); }},
    };
    // Carried across the cases, since each restore adds one paint. From serial 5, the hidden case
    // stays at 5 and then reaches 6, and the redraw case stays at 6 and then reaches 7.
    unsigned expected = serial;
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        entry.prepare(m_child);
        InvalidateRect(m_child, nullptr, TRUE);
        UpdateWindow(m_child);
        TurnTheLoop();
        EXPECT_EQ(LastPaint(m_child).serial, expected);
        entry.restore(m_child);
        UpdateWindow(m_child);
        EXPECT_EQ(LastPaint(m_child).serial, ++expected);
    }
}

TEST_F(PaintTest, AChildLeftInvalidUnderAHiddenParentIsPaintedByTheLoopOnceTheParentIsShown)
{
    const unsigned serial = LastPaint(m_child).serial;
    ShowWindow(m_parent, SW_HIDE);
    InvalidateRect(m_child, nullptr, TRUE);
    TurnTheLoop();
    EXPECT_EQ(LastPaint(m_child).serial, serial);

    // Showing the parent invalidates only the parent; the child's own invalid area is still owed.
    ShowWindow(m_parent, SW_SHOW);
    MSG message;
    // Filtering by window picks out the child's paint even if the parent has one waiting too.
    ASSERT_TRUE(PeekMessage(&message, m_child, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_EQ(message.hwnd, m_child);
    DispatchMessage(&message);
    EXPECT_EQ(LastPaint(m_child).serial, serial + 1);
    // Dispatching the message validated the child, so another turn must not paint it again.
    TurnTheLoop();
    EXPECT_EQ(LastPaint(m_child).serial, serial + 1);

    // A look for another window's paint leaves the child's in the queue.
    InvalidateRect(m_child, nullptr, TRUE);
    // The parent owes nothing after the loop was turned. PM_NOREMOVE only looks, so the child's
    // paint is still there for the next call and for the loop.
    EXPECT_FALSE(PeekMessage(&message, m_parent, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&message, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(message.hwnd, m_child);
    TurnTheLoop();
    EXPECT_EQ(LastPaint(m_child).serial, serial + 2);
}

TEST_F(PaintTest, FontsAndIconsAreKeptByTheWindowAndAFontWithRedrawRepaints)
{
    CFont font;
    font.CreatePointFont(80, "MS Shell Dlg");
    const unsigned serial = LastPaint(m_child).serial;
    // The FALSE in lParam means no redraw: the font is stored but the serial must not move. The
    // same message with TRUE below adds one paint.
    SendMessage(m_child, WM_SETFONT, reinterpret_cast<WPARAM>(HFONT(font)), FALSE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(m_child, WM_GETFONT, 0, 0)), HFONT(font));
    TurnTheLoop();
    EXPECT_EQ(LastPaint(m_child).serial, serial);
    SendMessage(m_child, WM_SETFONT, reinterpret_cast<WPARAM>(HFONT(font)), TRUE);
    TurnTheLoop();
    EXPECT_EQ(LastPaint(m_child).serial, serial + 1);

    // Made-up handle values; this test only stores them and compares them.
    const auto big = reinterpret_cast<HICON>(0x10);
    const auto small = reinterpret_cast<HICON>(0x20);
    EXPECT_EQ(SendMessage(m_parent, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
    SendMessage(m_parent, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(m_parent, WM_GETICON, ICON_BIG, 0)), big);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(m_parent, WM_GETICON, ICON_SMALL, 0)), small);
    // WM_SETICON returns the icon it replaces: nothing for the first big icon above, and that icon
    // now.
    EXPECT_EQ(SendMessage(m_parent, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
    // Takes the font off the window before the local font object is destroyed; the child lives on
    // until TearDown.
    SendMessage(m_child, WM_SETFONT, 0, FALSE);
}

TEST(PaintDefaultTest, APaintOfAWindowOnAnotherThreadHappensInItsLoop)
{
    ui_testing::CLoopThread thread([](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(hwnd, &paint);
        TextOut(dc, 1, 2, "painted", -1);
        EndPaint(hwnd, &paint);
        return 0;
    });
    ShowWindow(thread.Window(), SW_SHOW);
    SPaintRecord paint;
    // The other thread paints in its own time, so the record is polled for. Without one there is
    // nothing to check below, hence the ASSERT.
    ASSERT_TRUE(testing_support::Eventually([&] { return GetLastPaint(thread.Window(), &paint) != FALSE; }));
    ASSERT_EQ(paint.calls.size(), 1u);
    EXPECT_EQ(paint.calls[0].text, "painted");
    EXPECT_EQ(paint.calls[0].rect.left, 1);
}
