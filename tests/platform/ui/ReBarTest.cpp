/*
 * Checks how a rebar arranges its bands in rows, sizes their child windows and passes on their
 * commands. The fixture creates the frame, the rebar and three children on a separate UI thread,
 * then inserts the bands from the test's thread. Send and Bands carry each request over to the
 * window's thread and bring the result back. The band windows collect sizes from the first
 * insertion on, so the first sizes a test takes are those of the set-up.
 */
#include "platform/ui/Button.h"
#include "platform/ui/ReBar.h"

#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace rebar_test {

constexpr int kDialButtonId = 2013;

// RECT has no equality operator, whereas arrays can be compared and printed by EXPECT_EQ.
std::array<LONG, 4> Box(const RECT &rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// A band's window: records the sizes it is told.
class CBandWindow : public CWnd {
public:
    CBandWindow()
    {
        OnMessage(WM_SIZE, [this](WPARAM, LPARAM lParam) {
            // WM_SIZE is handled on the UI thread while the test takes the sizes from its own, so
            // both sides lock.
            std::lock_guard lock(m_lock);
            m_sizes.push_back({LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))});
            return LRESULT(0);
        });
    }
    std::vector<std::pair<int, int>> TakeSizes()
    {
        std::lock_guard lock(m_lock);
        // Leaves the list empty, so each call returns just the sizes told since the one before.
        return std::exchange(m_sizes, {});
    }
    std::mutex m_lock;
    std::vector<std::pair<int, int>> m_sizes;
};

// Subclasses an existing rebar, as a toolbar hooks the browser's: it sees the commands first.
class CCommandWatcher : public CReBarCtrl {
public:
    std::vector<WPARAM> m_commands;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            m_commands.push_back(wParam);
        // Recording alone would swallow the command; the base call lets the rebar handle it and
        // pass it to the frame.
        return CReBarCtrl::DefWindowProc(message, wParam, lParam);
    }
};

// The frame under the rebar: records the commands that come through.
class CFrame : public CWnd {
public:
    CFrame()
    {
        OnMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) {
            m_commands.push_back(wParam);
            return LRESULT(0);
        });
    }
    // Has no lock, so it is read on the window's thread, where it is filled.
    std::vector<WPARAM> m_commands;
};

struct SBandWanted {
    UINT style;
    UINT minWidth;
    UINT ideal;
};

class ReBarTest : public ::testing::Test {
protected:
    ReBarTest()
    {
        // A window belongs to the thread that creates it, so all of them are created in here. The
        // code below uses their handles as soon as the constructor returns.
        m_thread = std::make_unique<CUiThread>([this] {
            m_frame.CreateEx(0, "Browser", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 200}, nullptr, 0);
            m_rebar = CreateWindowEx(0, REBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 1024, 100, m_frame.m_hWnd, nullptr,
                                     nullptr, nullptr);
            m_services.CreateEx(0, "Services", WS_CHILD | WS_VISIBLE, RECT{}, m_rebar, 1);
            m_calls.CreateEx(0, "Calls", WS_CHILD | WS_VISIBLE, RECT{}, m_rebar, 2);
            m_dial.CreateEx(0, "Button", "Dial", WS_CHILD | WS_VISIBLE, RECT{}, m_rebar, kDialButtonId);
        });
        // Destroying the frame also destroys the rebar and the three children under it.
        m_thread->m_end = [this] { m_frame.DestroyWindow(); };
        // Bands: a services bar, a call bar with a chevron, a dial button on a row of its own.
        const SBandWanted wanted[] = {{0, 150, 300}, {RBBS_USECHEVRON, 100, 200}, {RBBS_BREAK, 150, 400}};
        const HWND children[] = {m_services.m_hWnd, m_calls.m_hWnd, m_dial.m_hWnd};
        for (int i = 0; i < 3; ++i) {
            REBARBANDINFO band;
            // The mask names the fields that count; a field without its flag is ignored.
            band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_IDEALSIZE | RBBIM_ID;
            band.fStyle = wanted[i].style;
            band.hwndChild = children[i];
            band.cxMinChild = wanted[i].minWidth;
            band.cyMinChild = 22;
            band.cxIdeal = wanted[i].ideal;
            // The ids 100, 101 and 102 stay with their bands, while an index shifts when an
            // earlier band is deleted.
            band.wID = static_cast<UINT>(100 + i);
            // An index of -1 appends, so the bands keep the order of the arrays above.
            EXPECT_TRUE(Send(RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)));
        }
    }
    // Ends the thread while the windows and handlers it uses are still alive.
    ~ReBarTest() override { m_thread.reset(); }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        // lParam often points at a local of the caller, so the message has to be finished before
        // this returns.
        return m_driver.OnWindowThread(m_rebar, [=, this] { return SendMessage(m_rebar, message, wParam, lParam); });
    }
    std::vector<SRebarBand> Bands()
    {
        std::vector<SRebarBand> bands;
        m_driver.OnWindowThread(m_rebar, [&] {
            bands = RebarBands(m_rebar);
            return LRESULT(0);
        });
        return bands;
    }

    CUiDriver m_driver;
    CFrame m_frame;
    HWND m_rebar = nullptr;
    CBandWindow m_services;
    CBandWindow m_calls;
    CButton m_dial;
    std::unique_ptr<CUiThread> m_thread;
};


TEST_F(ReBarTest, BandsGoInRowsByTheRuleAndTheirChildrenFollow)
{
    struct SStep {
        const char *what;
        std::function<void()> change;
        int rows;
        std::array<std::array<LONG, 4>, 3> rects;
        std::array<bool, 3> chevrons;
    };
    // The steps build on each other, so their order matters. At width 400 the first row wants 300
    // + 200, and its last band gives up 100, reaching its minimum of 100. In one row the ideals
    // add up to 900, so all three shrink to 150 + 100 + 150 = 400. Only the second band has
    // RBBS_USECHEVRON, so only it shows a chevron when narrower than its ideal 200.
    const SStep steps[] = {
        {"inserted: a break starts a row, the last of a row stretches", [] {}, 2,
         {{{0, 0, 300, 22}, {300, 0, 1024, 22}, {0, 22, 1024, 44}}}, {false, false, false}},
        {"the first band hidden", [this] { Send(RB_SHOWBAND, 0, FALSE); }, 2,
         {{{0, 0, 0, 0}, {0, 0, 1024, 22}, {0, 22, 1024, 44}}}, {false, false, false}},
        {"narrowed and shown: the row takes from its last band down to its minimum",
         [this] {
             m_driver.OnWindowThread(m_rebar, [this] {
                 MoveWindow(m_rebar, 0, 0, 400, 100, TRUE);
                 return SendMessage(m_rebar, WM_SIZE, 0, MAKELONG(400, 100));
             });
             Send(RB_SHOWBAND, 0, TRUE);
         },
         2, {{{0, 0, 300, 22}, {300, 0, 400, 22}, {0, 22, 400, 44}}}, {false, true, false}},
        {"without the break: one row, every band down to its minimum, the last first",
         [this] {
             REBARBANDINFO band;
             band.fMask = RBBIM_STYLE;
             // Only the style is masked in, so this drops RBBS_BREAK and leaves the band's child,
             // sizes and id alone.
             band.fStyle = 0;
             Send(RB_SETBANDINFO, 2, reinterpret_cast<LPARAM>(&band));
         },
         1, {{{0, 0, 150, 22}, {150, 0, 250, 22}, {250, 0, 400, 22}}}, {false, true, false}},
    };
    for (const SStep &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Send(RB_GETROWCOUNT), step.rows);
        const std::vector<SRebarBand> bands = Bands();
        ASSERT_EQ(bands.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Box(bands[i].rect), step.rects[i]) << i;
            EXPECT_EQ(bands[i].chevron, step.chevrons[i]) << i;
            RECT rect;
            // The layout is read a second way, through the message, and must agree with Bands.
            EXPECT_TRUE(Send(RB_GETRECT, i, reinterpret_cast<LPARAM>(&rect)));
            EXPECT_EQ(Box(rect), step.rects[i]);
        }
        EXPECT_EQ(m_driver.Visible(m_services.m_hWnd), bands[0].row >= 0) << "a hidden band's child is hidden";
        EXPECT_EQ(Box(m_driver.Rect(m_calls.m_hWnd)), step.rects[1]) << "the child fills its band";
    }
}

TEST_F(ReBarTest, AChildThatIsMovedIsToldItsNewSize)
{
    EXPECT_EQ(m_services.TakeSizes(), (std::vector<std::pair<int, int>>{{1024, 22}, {300, 22}}))
        << "alone in its row, then beside the second band";
    // The second band starts at 300 and stretches to 1024, which makes 724. The dial band goes on
    // its own row and does not change that.
    EXPECT_EQ(m_calls.TakeSizes(), (std::vector<std::pair<int, int>>{{724, 22}}));
    Send(RB_SHOWBAND, 0, FALSE);
    EXPECT_EQ(m_calls.TakeSizes(), (std::vector<std::pair<int, int>>{{1024, 22}}));
    EXPECT_TRUE(m_services.TakeSizes().empty()) << "a hidden band's child is not moved";
    // Band 0 was already hidden, so deleting it changes no rectangle in the row.
    Send(RB_DELETEBAND, 0);
    EXPECT_TRUE(m_calls.TakeSizes().empty()) << "not moved: not told";
    EXPECT_EQ(Send(RB_GETBANDCOUNT), 2);
    // The dial band had index 2 and moved down to 1 with the deletion; its id is still 102.
    EXPECT_EQ(Send(RB_IDTOINDEX, 102), 1);
    EXPECT_FALSE(Send(RB_DELETEBAND, 5));
    REBARBANDINFO read;
    read.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_IDEALSIZE | RBBIM_SIZE;
    EXPECT_TRUE(Send(RB_GETBANDINFO, 1, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(read.fStyle, RBBS_BREAK);
    EXPECT_EQ(read.hwndChild, m_dial.m_hWnd);
    EXPECT_EQ(read.cxIdeal, 400u);
    // The current width, not the ideal of 400: alone in its row, the band is stretched to the full
    // 1024.
    EXPECT_EQ(read.cx, 1024u);
}

TEST_F(ReBarTest, ASubclassOfTheRebarSeesAChildsCommandBeforeTheFrame)
{
    CCommandWatcher watcher;
    // Done on the window's thread, where the rebar's messages are handled.
    m_driver.OnWindowThread(m_rebar, [&] { return LRESULT(watcher.SubclassWindow(m_rebar)); });
    ASSERT_TRUE(m_driver.Click(m_dial.m_hWnd));
    // WM_COMMAND packs the control's id in the low word of wParam and the notification in the high
    // word.
    const WPARAM clicked = MAKELONG(kDialButtonId, BN_CLICKED);
    m_driver.OnWindowThread(m_rebar, [&] {
        EXPECT_EQ(watcher.m_commands, std::vector<WPARAM>{clicked});
        EXPECT_EQ(m_frame.m_commands, std::vector<WPARAM>{clicked}) << "and the rebar passes it on";
        // The watcher is a local, so it must be detached before it goes out of scope, or the rebar
        // would go on calling a destroyed object.
        watcher.UnsubclassWindow();
        return LRESULT(0);
    });
}

} // namespace rebar_test
