/*
 * Exercises the shared toolbar base class through test toolbars placed in a browser window's
 * rebar. It covers the delayed build of the buttons, their captions and images, right-to-left
 * layout, the hook on the rebar, navigation and the browser's events. Most tests add a toolbar,
 * wait for its posted build where they need buttons, and then inspect it. Toolbar methods are
 * called inside OnThread(), on the thread that owns the window, while Buttons(), SendToRebar() and
 * Host() are used from the test's own thread.
 */
#include "tests/ie_toolbars/common/ToolbarFixture.h"

#include "hosts/browser/WebBrowserStandIn.h"
#include "testing/support/RegistrySeed.h"

#include <gtest/gtest.h>

namespace toolbar_test {
namespace {

constexpr int kFirst = 2002;
constexpr int kSecond = 2029;
constexpr int kThird = 2033;

TEST_F(ToolbarTest, ButtonsAreBuiltOnlyWhenThePostedMessageArrives)
{
    // Values a new toolbar cannot have, so the checks below also fail if the creation callback is
    // never called.
    size_t buttonsAtCreation = 99;
    int connectsAtCreation = -1;
    // The first callback adds the buttons when the build message arrives; the last runs as soon as
    // the toolbar is made. Counting inside it matters, because by the time the test's thread
    // looks, the message may already have been handled.
    auto &toolbar = AddToolbar(
        [](CTestToolbar &self) {
            self.AddButton(kFirst, kBitmapAnswer, kStringDialNumber, BTNS_BUTTON, false, true, false);
            self.AddButton(kSecond, 0, 0, BTNS_BUTTON, true, true, false);
        },
        0, false,
        [&](CTestToolbar &made) {
            buttonsAtCreation = static_cast<size_t>(made.GetButtonCount());
            connectsAtCreation = made.connects;
        });
    EXPECT_EQ(buttonsAtCreation, 0u) << "nothing is built while the band is being sited";
    EXPECT_EQ(connectsAtCreation, 0);

    WaitForBuild(toolbar);
    EXPECT_EQ(Buttons(toolbar).size(), 3u) << "two buttons and a separator";
    OnThread([&] {
        EXPECT_EQ(toolbar.connects, 1);
        EXPECT_FALSE(toolbar.IsWindowVisible()) << "the band shows it";
        EXPECT_EQ(toolbar.GetExtendedStyle(), 9u);
        const DWORD style = toolbar.GetStyle();
        // Only asks that these bits are present; further style bits do not fail the test.
        for (DWORD bit : {WS_CHILD, WS_CLIPSIBLINGS, WS_TABSTOP, TBSTYLE_TRANSPARENT, TBSTYLE_LIST, TBSTYLE_FLAT,
                          TBSTYLE_WRAPABLE, TBSTYLE_TOOLTIPS, CCS_NODIVIDER, CCS_NOPARENTALIGN, CCS_NORESIZE, CCS_TOP})
            EXPECT_EQ(style & bit, bit) << std::hex << bit;
    });
}

TEST_F(ToolbarTest, AButtonTakesItsImageCaptionStateAndSeparator)
{
    std::vector<int> indexes;
    auto &toolbar = AddToolbar([&](CTestToolbar &self) {
        // The three flags are, in order: a separator after the button, enabled, caption shown.
        // Bitmap 0 and string 0 mean none.
        indexes.push_back(self.AddButton(kFirst, 0, 0, BTNS_BUTTON, false, true, true));
        indexes.push_back(self.AddButton(kSecond, kBitmapAnswer, kStringDialNumber, BTNS_DROPDOWN, true, false, true));
        indexes.push_back(self.AddTextButton(kThird, kBitmapHold, "Transfer", BTNS_BUTTON, false, true, false));
    });
    WaitForBuild(toolbar);
    Show(toolbar);
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 3})) << "the separator after the second takes index 2";

    const auto buttons = Buttons(toolbar);
    ASSERT_EQ(buttons.size(), 4u);
    struct SExpected {
        int command;
        int image;
        std::string caption;
        bool captionShown;
        BYTE state;
        BYTE style;
    };
    // The first button asks for its caption to be shown but has none, so BTNS_SHOWTEXT is missing.
    // The separator repeats the command id and caption of the button before it, so a search by id
    // can meet either. BTNS_BUTTON is zero and leaves no trace in the style.
    const SExpected expected[] = {
        {kFirst, I_IMAGENONE, "", false, TBSTATE_ENABLED, BTNS_AUTOSIZE}, // no caption to show
        {kSecond, 0, "Dial Number", true, 0, BTNS_DROPDOWN | BTNS_AUTOSIZE | BTNS_SHOWTEXT},
        {kSecond, -1, "Dial Number", false, 0, BTNS_SEP},
        {kThird, 1, "Transfer", false, TBSTATE_ENABLED, BTNS_AUTOSIZE},
    };
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i].command, expected[i].command);
        EXPECT_EQ(buttons[i].image, expected[i].image);
        EXPECT_EQ(buttons[i].caption, expected[i].caption);
        // The separator at index 2 is left out, as a shown caption means nothing for it.
        if (i != 2)
            EXPECT_EQ(buttons[i].captionShown, expected[i].captionShown);
        EXPECT_EQ(buttons[i].state, expected[i].state);
        EXPECT_EQ(buttons[i].style, expected[i].style);
    }
    EXPECT_EQ(m_ui.HoverToolbarButton(toolbar.m_hWnd, kFirst), "") << "no caption, no tooltip of its own";
    EXPECT_EQ(m_ui.HoverToolbarButton(toolbar.m_hWnd, kThird), "Transfer") << "a hidden caption is the tooltip";
    // Two and not three: the first button names no bitmap and takes no slot.
    OnThread([&] { EXPECT_EQ(toolbar.BitmapCount(), 2); });
}

// Captions are limited in bytes, but the cut falls between characters, so a caption never ends in
// half a UTF-8 sequence. Texts from the string table and texts passed in directly have separate
// limits.
TEST_F(ToolbarTest, CaptionsAreCutBeforeACharacterThatDoesNotFit)
{
    const std::string ascii253(253, 'a');
    struct SCase {
        const char *name;
        std::function<void(CTestToolbar &)> add;
        std::string caption;
    };
    // With 254 bytes allowed, 253 and a one-byte "b" just fit, while 253 and a two-byte "é" make
    // 255, so the "é" goes. In the last row 252 and 4 make 256: two bytes are still free, but the
    // character is dropped whole. An id the table lacks gives an empty caption, not a failure.
    const SCase cases[] = {
        {"a string id's text past 253 characters", [](CTestToolbar &t) { t.AddButton(kFirst, 0, kStringLong, 0, false, true, true); },
         std::string(CK31Toolbar::kMaxStringIdCaption, 'w')},
        {"a string id the table lacks", [](CTestToolbar &t) { t.AddButton(kFirst, 0, 999, 0, false, true, true); }, ""},
        {"253 bytes and an é", [&](CTestToolbar &t) { t.AddTextButton(kFirst, 0, ascii253 + "é", 0, false, true, true); },
         ascii253},
        {"254 bytes", [&](CTestToolbar &t) { t.AddTextButton(kFirst, 0, ascii253 + "b", 0, false, true, true); },
         ascii253 + "b"},
        {"a set text past 254 bytes",
         [](CTestToolbar &t) {
             t.AddTextButton(kFirst, 0, "x", 0, false, true, true);
             // Replaces the caption after the button exists, so the limit is tested on the setter
             // and not only on adding.
             t.SetButtonText(kFirst, std::string(300, 'c'));
         },
         std::string(CK31Toolbar::kMaxTextCaption, 'c')},
        {"a set text of 252 bytes and a character of four",
         [](CTestToolbar &t) {
             t.AddTextButton(kFirst, 0, "x", 0, false, true, true);
             t.SetButtonText(kFirst, std::string(252, 'c') + "\xF0\x9F\x93\x9E");
         },
         std::string(252, 'c')},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.name);
        auto &toolbar = AddToolbar(each.add);
        WaitForBuild(toolbar);
        const auto buttons = Buttons(toolbar);
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0].caption, each.caption);
        // Each case uses the same command id, so its toolbar goes before the next one is made.
        DestroyToolbar(toolbar);
    }
}

// Slots and images are counted separately: a file that fails to load uses up a slot but yields no
// image, while an empty path uses neither. Once the array is full, both ways of adding return -1
// and leave the count alone.
TEST_F(ToolbarTest, TheBitmapArrayRefusesThe101stBitmap)
{
    auto &toolbar = AddToolbar();
    WaitForBuild(toolbar);
    OnThread([&] {
        EXPECT_EQ(toolbar.AddBitmapFile(""), -1) << "no path";
        EXPECT_EQ(toolbar.BitmapCount(), 0);
        const int missing = toolbar.AddBitmapFile(StateRootPath() + "/missing.bmp");
        EXPECT_EQ(toolbar.BitmapCount(), 1) << "a bitmap that does not load still takes its slot";
        EXPECT_LT(missing, 0) << "and adds no image";
        int last = -1;
        for (int i = 1; i < CK31Toolbar::kMaxBitmaps; ++i)
            last = toolbar.AddBitmapResource(kBitmapAnswer);
        // The missing file holds one slot without an image, so the last image index is two below
        // the limit. With a limit of 100, the loop adds 99 images, numbered 0 to 98.
        EXPECT_EQ(last, CK31Toolbar::kMaxBitmaps - 2);
        EXPECT_EQ(toolbar.BitmapCount(), CK31Toolbar::kMaxBitmaps);
        EXPECT_EQ(toolbar.AddBitmapResource(kBitmapAnswer), -1);
        EXPECT_EQ(toolbar.AddBitmapFile(StateRootPath() + "/missing.bmp"), -1);
        EXPECT_EQ(toolbar.BitmapCount(), CK31Toolbar::kMaxBitmaps);
        toolbar.DeleteBitmapsForTest();
        EXPECT_EQ(toolbar.BitmapCount(), 0);
    });
}

TEST_F(ToolbarTest, ButtonPropertiesChangeTheButton)
{
    auto &toolbar = AddToolbar([](CTestToolbar &t) { t.AddTextButton(kFirst, kBitmapAnswer, "Dial", 0, false, true, true); });
    WaitForBuild(toolbar);
    OnThread([&] {
        // The button's own bitmap is image 0, so this one becomes image 1, the number expected
        // below.
        const int image = toolbar.AddBitmapResource(kBitmapHold);
        toolbar.SetButtonImage(kFirst, image);
        toolbar.SetButtonText(kFirst, "Dial Number");
        toolbar.SetButtonWidth(kFirst, 120);
    });
    const auto buttons = Buttons(toolbar);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].image, 1);
    EXPECT_EQ(buttons[0].caption, "Dial Number");
    EXPECT_EQ(buttons[0].rect.right - buttons[0].rect.left, 120);
}

TEST_F(ToolbarTest, OnlyArCustomWithSupportOnLaysTheToolbarOutRightToLeft)
{
    struct SCase {
        int rtl;
        const char *langExt;
        int rtlSupport;
        bool rightToLeft;
    };
    // Two rows come out right to left, both with rtl at exactly 1: "custom" needs rtlSupport as
    // well, while "ar_custom" does without it. An rtl of 2 does not count as on.
    const SCase cases[] = {
        {1, "custom", 1, true},   {0, "custom", 1, false}, {1, "custom", 0, false},
        {1, "fr_FR", 1, false},   {1, "ar_custom", 0, true}, {2, "custom", 1, false},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE(std::string(each.langExt) + " rtl " + std::to_string(each.rtl) + " support " +
                     std::to_string(each.rtlSupport));
        // Seeded before the toolbar is made, because the layout is checked without waiting for the
        // build. The values are 0 or 1, which read the same in decimal and in the hexadecimal that
        // dword expects.
        testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n\"langExt\"=\"" +
                                      std::string(each.langExt) + "\"\n\"rtlSupport\"=dword:" +
                                      std::to_string(each.rtlSupport) + "\n");
        auto &toolbar = AddToolbar({}, each.rtl);
        OnThread([&] { EXPECT_EQ((toolbar.GetExStyle() & WS_EX_LAYOUTRTL) != 0, each.rightToLeft); });
        DestroyToolbar(toolbar);
    }
}

// Hooking fails cleanly for a toolbar outside a rebar and may be repeated for one inside. The
// messages sent afterwards show what the hook passes on: commands at once, drop-down notices only
// after they are switched on.
TEST_F(ToolbarTest, HookRebarNeedsARebarAncestorAndSubclassesOnce)
{
    auto &outside = AddToolbar({}, 0, true);
    auto &inside = AddToolbar();
    OnThread([&] {
        EXPECT_FALSE(outside.HookRebar());
        EXPECT_FALSE(outside.IsRebarHooked());
        EXPECT_TRUE(inside.HookRebar());
        EXPECT_TRUE(inside.HookRebar()) << "a second call does not subclass again";
        EXPECT_EQ(inside.RebarReflector().m_hWnd, Window().Rebar());
    });
    // If the second HookRebar() had subclassed again, this one command would be recorded twice.
    const WPARAM command = MAKELONG(kFirst, BN_CLICKED);
    SendToRebar(WM_COMMAND, command, 0);
    NMHDR dropDown;
    dropDown.code = TBN_DROPDOWN;
    // Sent before forwarding is switched on, so it must leave no entry. The same notice is sent
    // again afterwards, and that one is the single entry expected.
    SendToRebar(WM_NOTIFY, kFirst, reinterpret_cast<LPARAM>(&dropDown));
    OnThread([&] { inside.RebarReflector().SetForwardDropDowns(true); });
    SendToRebar(WM_NOTIFY, kFirst, reinterpret_cast<LPARAM>(&dropDown));
    NMHDR other;
    // A notice of another kind, sent with forwarding on, shows that the flag lets through
    // drop-downs only.
    other.code = NM_CUSTOMDRAW;
    SendToRebar(WM_NOTIFY, kFirst, reinterpret_cast<LPARAM>(&other));
    OnThread([&] {
        EXPECT_EQ(inside.commands, std::vector<WPARAM>{command}) << "once";
        EXPECT_EQ(inside.notices, std::vector<UINT>{TBN_DROPDOWN}) << "only with the flag set, only drop-downs";
        EXPECT_TRUE(outside.commands.empty());
    });
}

// Both toolbars hook the same rebar, and either may be destroyed first. The harder order is the
// first hooked leaving while the later hook is still in place: the remaining toolbar must go on
// receiving commands.
TEST_F(ToolbarTest, TwoToolbarsOnOneRebarLeaveInEitherOrder)
{
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first hooked leaves first" : "last hooked leaves first");
        auto &first = AddToolbar();
        auto &second = AddToolbar<CCallControlTestToolbar>();
        OnThread([&] {
            ASSERT_TRUE(first.HookRebar());
            ASSERT_TRUE(second.HookRebar());
        });
        SendToRebar(WM_COMMAND, 1, 0);
        OnThread([&] {
            EXPECT_EQ(first.commands.size(), 1u);
            EXPECT_EQ(second.commands.size(), 1u);
        });
        CTestToolbar &leaving = firstGoesFirst ? static_cast<CTestToolbar &>(first) : second;
        CTestToolbar &staying = firstGoesFirst ? static_cast<CTestToolbar &>(second) : first;
        DestroyToolbar(leaving);
        SendToRebar(WM_COMMAND, 2, 0);
        // Command 1 came while both were hooked and 2 after one had left, so the survivor must
        // hold both, each once.
        OnThread([&] { EXPECT_EQ(staying.commands, (std::vector<WPARAM>{1, 2})) << "the other's hook stays"; });
        DestroyToolbar(staying);
        SendToRebar(WM_COMMAND, 3, 0); // reaches no destroyed reflector
        // An answer from the rebar itself shows that its own message handling is still reached
        // after both hooks are gone.
        EXPECT_EQ(SendToRebar(RB_GETBANDCOUNT, 0, 0), 0) << "the rebar still works";
    }
}

TEST_F(ToolbarTest, NavigateSendsTheAddressAloneAndNothingWhenEmpty)
{
    auto &toolbar = AddToolbar();
    // Three calls but one navigation: the first comes before a browser is set, the second has an
    // empty address. The third carries a query and an escaped space, which must arrive unchanged.
    OnThread([&] {
        toolbar.Navigate("http://portal.example/login");
        toolbar.SetBrowser(Window().RawBrowser());
        toolbar.Navigate("");
        toolbar.Navigate("http://portal.example/login?a=1&b=%20");
    });
    const auto navigations = Host().Navigations(1);
    ASSERT_EQ(navigations.size(), 1u) << "none without a browser, none for an empty address";
    EXPECT_EQ(navigations[0].method, "Navigate");
    EXPECT_EQ(navigations[0].url, "http://portal.example/login?a=1&b=%20");
    EXPECT_EQ(navigations[0].flags, 0);
    EXPECT_EQ(navigations[0].targetFrame, "");
    EXPECT_TRUE(navigations[0].postData.empty());
    EXPECT_EQ(navigations[0].headers, "");
    EXPECT_EQ(CK31Toolbar::GetInternetExplorerVersion(), "unknown");
}

// What the browser's events reach through the toolbar's map, while the sink is advised.
class BrowserEventsTest : public ToolbarTest {
protected:
    // Runs the same two browser actions for toolbar type T and returns what reached it. T is also
    // the sink's template argument, so the event map under test is the one belonging to that
    // toolbar. On the way it checks that the cookie is nonzero exactly while the sink is advised.
    template <class T> std::vector<std::string> EventsOfNavigationAndMinimise()
    {
        auto &toolbar = AddToolbar<T>();
        // Declared outside the tasks because the sink has to stay alive, and advised, from the
        // first task to the last.
        CComPtr<CBrowserEventSink<T>> sink;
        OnThread([&] {
            sink.Attach(new CBrowserEventSink<T>);
            EXPECT_TRUE(sink->Unadvise()) << "nothing advised: nothing to do";
            EXPECT_TRUE(sink->Advise(Window().RawBrowser(), &toolbar));
            EXPECT_NE(sink->Cookie(), 0u);
        });
        Host().Navigate(1, "http://example.org/\xC3\xA9");
        Host().Minimise(1);
        std::vector<std::string> events;
        OnThread([&] {
            events = toolbar.events;
            EXPECT_TRUE(sink->Unadvise());
            EXPECT_EQ(sink->Cookie(), 0u);
            sink.Release();
        });
        return events;
    }
};

TEST_F(BrowserEventsTest, EachToolbarsMapChoosesTheEventsThatReachIt)
{
    // The two lists share no event although the browser did the same both times. The accented
    // letter is given as UTF-8 bytes and must come back as those bytes.
    EXPECT_EQ(EventsOfNavigationAndMinimise<CServicesTestToolbar>(),
              (std::vector<std::string>{"NavigateComplete http://example.org/\xC3\xA9", "WindowStateChanged 2/3"}));
    EXPECT_EQ(EventsOfNavigationAndMinimise<CCallControlTestToolbar>(),
              (std::vector<std::string>{"DownloadBegin", "DocumentComplete http://example.org/\xC3\xA9"}));
}

TEST_F(BrowserEventsTest, OnQuitSetsTheQuittingFlagAndUnadvises)
{
    for (bool services : {true, false}) {
        SCOPED_TRACE(services ? "services map" : "call-control map");
        // `sink` is passed by value and so holds a reference of its own. The Release() at the end
        // drops only that one; the object lasts until the caller's pointer goes.
        auto run = [&](auto &toolbar, auto sink) {
            OnThread([&] {
                sink->Advise(Window().RawBrowser(), &toolbar);
                EXPECT_FALSE(toolbar.IsBrowserQuitting());
                // Called directly on the window's thread, so its effects can be checked in the
                // very next lines.
                static_cast<browser_host::CWebBrowserStandIn *>(Window().RawBrowser())->FireOnQuit();
                EXPECT_TRUE(toolbar.IsBrowserQuitting());
                // The test never calls Unadvise() here, so a zero cookie means the sink detached
                // itself while handling the quit.
                EXPECT_EQ(sink->Cookie(), 0u);
            });
            // A navigation would normally reach either map; the empty event list shows that the
            // disconnection is real and not just a cleared cookie.
            Host().Navigate(1, "http://example.org/after");
            OnThread([&] {
                EXPECT_TRUE(toolbar.events.empty()) << "no event after the quit";
                sink.Release();
            });
        };
        // Toolbar and sink must be of the same type, which is why each map has a branch of its own
        // around the shared lambda.
        if (services) {
            CComPtr<CBrowserEventSink<CServicesTestToolbar>> sink;
            sink.Attach(new CBrowserEventSink<CServicesTestToolbar>);
            run(AddToolbar<CServicesTestToolbar>(), sink);
        } else {
            CComPtr<CBrowserEventSink<CCallControlTestToolbar>> sink;
            sink.Attach(new CBrowserEventSink<CCallControlTestToolbar>);
            run(AddToolbar<CCallControlTestToolbar>(), sink);
        }
    }
}

} // namespace
} // namespace toolbar_test
