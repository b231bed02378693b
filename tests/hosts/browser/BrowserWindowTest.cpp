/*
 * Follows a band through the life of a browser window: made and sited, placed in the rebar, hidden
 * and shown, and released at closing. The order of calls is read from the band's records on the
 * window's thread, and the placement from both the host's layout and the real window rectangles.
 * The layout the user left decides which bands a new window makes, and a helper object can add to
 * it. Closing the last window must also unload the band's library.
 */
#include "tests/hosts/browser/BrowserHostFixture.h"

#include "platform/browser/DeskBand.h"
#include "platform/com/Dispatch.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Library.h"

namespace {

using browser_host::SLayoutBand;

// The nearest ancestor of `window` of the class, or null.
HWND AncestorOfClass(HWND window, const std::string &className)
{
    // The search starts at the parent, so the window itself never matches, and it ends with null
    // when there are no more parents.
    for (HWND parent = GetParentWindow(window); parent; parent = GetParentWindow(parent)) {
        char name[64] = {};
        GetClassName(parent, name, sizeof name);
        if (className == name)
            return parent;
    }
    return nullptr;
}

// `window`'s rectangle in `ancestor`'s client coordinates.
RECT RectIn(HWND window, HWND ancestor)
{
    // Subtracts the corner of the ancestor's window rectangle, which is also its client corner as
    // long as it has no border. A window at 10,50 to 1034,72 in an ancestor at 10,50 gives
    // 0,0,1024,22.
    RECT inner{};
    RECT outer{};
    GetWindowRect(window, &inner);
    GetWindowRect(ancestor, &outer);
    return {inner.left - outer.left, inner.top - outer.top, inner.right - outer.left, inner.bottom - outer.top};
}

SLayoutBand TestBandIn(const std::vector<SLayoutBand> &layout)
{
    for (const SLayoutBand &band : layout)
        if (band.clsid == CLSID_TestBand)
            return band;
    // Records a failure and carries on with an empty band, since a function returning a value
    // can't use ASSERT.
    ADD_FAILURE() << "the window has no test band";
    return {};
}

TEST_F(BrowserHostTest, ANewWindowSitesTheBandOnItsThreadAndPutsItsWindowInTheRebar)
{
    const int first = Host().OpenWindow();
    const int second = Host().OpenWindow();
    const DWORD firstThread = Host().Window(first)->ThreadId();
    const DWORD secondThread = Host().Window(second)->ThreadId();
    // The checks below split the band's records by thread, so two windows on one thread would mix
    // their lines.
    ASSERT_NE(firstThread, secondThread);

    for (const DWORD thread : {firstThread, secondThread}) {
        const auto calls = BandCallsOn(thread);
        // The helper object is sited first.
        const std::vector<std::string> expected{"helper SetSite browser=0x0 ShowBrowserBar=not asked", "band made",
                                                "SetSite browser=0x0 advise=0x0", "GetBandInfo mask=0x7F",
                                                "ShowDW TRUE"};
        // Comparing the whole list also rules out extra calls, such as a second GetBandInfo.
        EXPECT_EQ(calls, expected) << "thread " << thread;
    }

    for (const int window : {first, second}) {
        const SLayoutBand band = TestBandIn(Host().Layout(window));
        EXPECT_TRUE(band.visible);
        EXPECT_EQ(band.row, 0);
        // One band in its row: from the left edge to the right edge of the 1,024-pixel window, 22 high.
        EXPECT_EQ(band.rect.left, 0);
        EXPECT_EQ(band.rect.top, 0);
        EXPECT_EQ(band.rect.right, browser_host::CBrowserWindow::kWidth);
        EXPECT_EQ(band.rect.bottom, 22);
        const HWND rebar = AncestorOfClass(band.bandWindow, "ReBarWindow32");
        ASSERT_NE(rebar, nullptr);
        EXPECT_EQ(rebar, Host().Window(window)->Rebar());
        // The layout is what the host reports; this measures the real window and requires the two
        // to agree.
        const RECT placed = RectIn(band.bandWindow, rebar);
        EXPECT_EQ(placed.left, band.rect.left);
        EXPECT_EQ(placed.top, band.rect.top);
        EXPECT_EQ(placed.right, band.rect.right);
        EXPECT_EQ(placed.bottom, band.rect.bottom);
    }
    const auto records = BrowserRecords();
    // The band is asked with mask 0x7F and answers 0x3F: the difference, 0x40, is the background
    // bit.
    EXPECT_NE(Find(records, "window 1: GetBandInfo " + GuidToString(CLSID_TestBand) +
                                ": 0x00000000 mask=0x3F min=150x22 max=-1x22 integral=1x1 ideal=300x22 modes=0x80"),
              -1)
        << "the band's answer is recorded, without the background bit it cleared";
}

TEST_F(BrowserHostTest, AHelperObjectThatShowsTheBarAddsTheBandForThisWindowAndTheNext)
{
    // With an empty layout the band can come only from the helper's call.
    Host().UserLayout().Replace({});
    SetBandSwitches({"helper shows band"});
    const int first = Host().OpenWindow();
    const DWORD thread = Host().Window(first)->ThreadId();
    auto calls = BandCallsOn(thread);
    ASSERT_NE(Find(calls, "helper SetSite browser=0x0 ShowBrowserBar=0x0"), -1);
    // The helper's line contains the result of ShowBrowserBar, so it is written after that call
    // returned, and a band made during the call has the earlier line.
    EXPECT_LT(Find(calls, "band made"), Find(calls, "helper SetSite browser=0x0"))
        << "the band is made inside the helper's ShowBrowserBar";
    EXPECT_NE(Find(calls, "ShowDW TRUE"), -1);
    EXPECT_TRUE(TestBandIn(Host().Layout(first)).visible);
    ASSERT_TRUE(Host().CloseWindow(first));

    // The helper no longer asks for the bar, so a band in the second window can come only from the
    // remembered layout.
    SetBandSwitches({});
    const int second = Host().OpenWindow();
    const DWORD secondThread = Host().Window(second)->ThreadId();
    EXPECT_TRUE(TestBandIn(Host().Layout(second)).visible) << "the layout kept the band";

    // The View menu hides it: the band object stays and gets ShowDW(FALSE).
    ASSERT_EQ(Host().ShowBand(second, CLSID_TestBand, false), S_OK);
    calls = BandCallsOn(secondThread);
    EXPECT_EQ(calls.back(), "ShowDW FALSE");
    const SLayoutBand hidden = TestBandIn(Host().Layout(second));
    EXPECT_FALSE(hidden.visible);
    // A hidden band has no row, which the layout gives as -1.
    EXPECT_EQ(hidden.row, -1);

    // Shown again: the same object, asked for its sizes again.
    ASSERT_EQ(Host().ShowBand(second, CLSID_TestBand, true), S_OK);
    calls = BandCallsOn(secondThread);
    // The counts cover the second window's whole life: the band was made once, and asked for its
    // sizes at opening and again when shown.
    EXPECT_EQ(Count(calls, "band made"), 1);
    EXPECT_EQ(Count(calls, "GetBandInfo"), 2);
    EXPECT_EQ(calls.back(), "ShowDW TRUE");
    EXPECT_TRUE(TestBandIn(Host().Layout(second)).visible);
}

TEST_F(BrowserHostTest, AHiddenBandIsStillMadeAndSitedButNotShown)
{
    // The false marks the band as present but hidden. The expected calls are those of a visible
    // band without the final ShowDW.
    Host().UserLayout().Replace({{CLSID_TestBand, false}});
    const int window = Host().OpenWindow();
    const auto calls = BandCallsOn(Host().Window(window)->ThreadId());
    const std::vector<std::string> expected{"helper SetSite browser=0x0 ShowBrowserBar=not asked", "band made",
                                            "SetSite browser=0x0 advise=0x0", "GetBandInfo mask=0x7F"};
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(TestBandIn(Host().Layout(window)).visible);
}

// Two windows share the library, so closing the first shows the order of release while the library
// stays, and closing the second shows the unloading.
TEST_F(BrowserHostTest, ClosingAWindowGivesOnQuitBeforeCloseDWAndUnloadsTheLibraryOnceUnused)
{
    const int first = Host().OpenWindow();
    const int second = Host().OpenWindow();
    // The thread id is taken while the window is open, because the records are read after it has
    // closed.
    const DWORD firstThread = Host().Window(first)->ThreadId();
    ASSERT_NE(GetModuleHandleA(QX_TEST_BROWSER_BAND), nullptr);
    ASSERT_NE(FindInterfaceTable(IID_ITestBandOwn), nullptr);

    ASSERT_TRUE(Host().CloseWindow(first));
    const auto calls = BandCallsOn(firstThread);
    const long quit = Find(calls, "event " + std::to_string(DISPID_ONQUIT));
    const long closed = Find(calls, "CloseDW");
    const long unsited = Find(calls, "SetSite null");
    const long helperUnsited = Find(calls, "helper SetSite null");
    // A missing quit event would be -1 and pass as earlier than CloseDW. The later lines need no
    // such check, as a missing one is -1 and fails its own comparison.
    ASSERT_NE(quit, -1);
    EXPECT_LT(quit, closed);
    EXPECT_LT(closed, unsited);
    EXPECT_LT(closed, helperUnsited);
    EXPECT_NE(GetModuleHandleA(QX_TEST_BROWSER_BAND), nullptr) << "the other window still holds its band";

    ASSERT_TRUE(Host().CloseWindow(second));
    // There is no polling here: the library has to be gone by the time CloseWindow returns.
    EXPECT_EQ(GetModuleHandleA(QX_TEST_BROWSER_BAND), nullptr);
    EXPECT_EQ(FindInterfaceTable(IID_ITestBandOwn), nullptr) << "the library's tables went with it";
}

} // namespace
