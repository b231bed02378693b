/*
 * Drives a toolbar control on a window thread and checks its layout, notifications, tooltips,
 * painting and its lists of strings and images. ToolBarTest::Build creates a host window with the
 * toolbar in it; the tests then act through the UI driver or through OnToolbar, which runs a
 * function on the window thread. Host and toolbar write what reaches them to one log under one
 * lock, and a test takes that log to compare it. Expected widths are sums: 4 at either side and
 * between image and caption, 16 for an image, 8 a character, 12 for an arrow.
 */
#include "platform/image/Image.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DC.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolTip.h"
#include "platform/win/TextConversion.h"

#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace toolbar_test {

constexpr UINT kToolbarId = 99;
// The browser toolbars' styles (extended style: drop-down arrows and mixed buttons).
constexpr DWORD kToolbarStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | TBSTYLE_TRANSPARENT | TBSTYLE_LIST |
                                TBSTYLE_FLAT | TBSTYLE_WRAPABLE | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN |
                                CCS_NORESIZE | CCS_TOP;
// With mixed buttons the caption of an image button takes room and is drawn only with
// BTNS_SHOWTEXT; without that flag it serves as the tooltip.
constexpr DWORD kMixed = TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS;
constexpr COLORREF kBackground = RGB(10, 20, 30);

// What reached the host or the toolbar, in order.
struct SEvent {
    UINT message = 0; // WM_COMMAND, WM_NOTIFY, WM_ERASEBKGND, WM_SETTINGCHANGE
    int id = 0;       // the command, or NMTOOLBAR's item
    // WM_COMMAND's high word or the notification's code; with NM_CUSTOMDRAW, id holds the draw
    // stage.
    UINT code = 0;
    bool operator==(const SEvent &) const = default;
};

// The strings of a language file, loaded as a module of its own.
class CLanguageStrings : public IModuleStrings {
public:
    const std::string *FindString(UINT id) const override
    {
        // The pointer returned points into the map, whose nodes stay where they are, so it holds
        // for as long as the entry does; an unknown id gives null.
        const auto it = m_strings.find(id);
        return it == m_strings.end() ? nullptr : &it->second;
    }
    std::map<UINT, std::string> m_strings{{109, "Transfert vers la messagerie"}, {119, "Appeler la messagerie"}};
};

// A toolbar as the browser toolbars derive theirs: it sees its erasing, the settings change and its
// own tooltip requests first (it answers those of 2031, with the language file's string id).
class CTestToolbar : public CToolBarCtrl {
public:
    CTestToolbar()
    {
        // The logging handlers pass the message on to DefWindowProc, so the control still does its
        // own work for it.
        OnMessage(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM lParam) {
            Log({WM_ERASEBKGND, 0, 0});
            return DefWindowProc(WM_ERASEBKGND, wParam, lParam);
        });
        OnMessage(WM_SETTINGCHANGE, [this](WPARAM wParam, LPARAM lParam) {
            Log({WM_SETTINGCHANGE, 0, 0});
            return DefWindowProc(WM_SETTINGCHANGE, wParam, lParam);
        });
        OnMessage(WM_NOTIFY, [this](WPARAM wParam, LPARAM lParam) {
            // Just the header is read until the code is known: other notifications carry other
            // records behind the same NMHDR.
            auto *request = reinterpret_cast<NMTTDISPINFOW *>(lParam);
            if (request->hdr.code != TTN_NEEDTEXTW || request->hdr.idFrom != 2031)
                return DefWindowProc(WM_NOTIFY, wParam, lParam);
            // A module handle with a string id in place of a pointer: the text is to be looked up
            // in that module, under 109 or 119 as m_transferable says. The 1 returned ends the
            // search, so the parent is not asked.
            request->hinst = m_language;
            request->lpszText = reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(m_transferable ? 109 : 119));
            return LRESULT(1);
        });
    }
    void Log(const SEvent &event)
    {
        std::lock_guard lock(*m_lock);
        m_log->push_back(event);
    }
    // Both pointers lead into the host and are set by Build before the windows are created; Log
    // uses them unchecked.
    std::mutex *m_lock = nullptr;
    std::vector<SEvent> *m_log = nullptr;
    HINSTANCE m_language = nullptr;
    bool m_transferable = false;
};

// The toolbar's parent: records the commands, drop-downs and paints it gets, fills the clip box at
// the pre-paint stage as the toolbars do, and answers tooltips with `m_answer`.
class CToolbarHost : public CWnd {
public:
    CToolbarHost()
    {
        OnMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM) {
            Log({WM_COMMAND, LOWORD(wParam), HIWORD(wParam)});
            return LRESULT(0);
        });
        OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM lParam) {
            // The code tells three kinds apart: a drop-down is recorded, a custom draw is painted
            // and recorded, and the rest goes to m_answer, where 0 means unanswered.
            auto *header = reinterpret_cast<NMHDR *>(lParam);
            if (header->code == TBN_DROPDOWN) {
                auto *notice = reinterpret_cast<NMTOOLBAR *>(lParam);
                m_dropDownRect = notice->rcButton;
                Log({WM_NOTIFY, notice->iItem, header->code});
                return TBDDRET_DEFAULT;
            }
            if (header->code == NM_CUSTOMDRAW)
                return PrePaint(*reinterpret_cast<NMTBCUSTOMDRAW *>(lParam));
            return m_answer ? m_answer(header) : LRESULT(0);
        });
    }
    LRESULT PrePaint(NMTBCUSTOMDRAW &draw)
    {
        Log({WM_NOTIFY, static_cast<int>(draw.nmcd.dwDrawStage), NM_CUSTOMDRAW});
        if (draw.nmcd.dwDrawStage != CDDS_PREPAINT)
            return CDRF_DODEFAULT;
        CDC dc;
        // The context belongs to the control: it is lent to dc for the calls below and detached
        // again, or dc's destructor would delete it.
        dc.Attach(draw.nmcd.hdc);
        RECT clip;
        dc.GetClipBox(&clip);
        m_preClip = clip;
        m_preRect = draw.nmcd.rc;
        dc.FillSolidRect(&clip, kBackground);
        dc.Detach();
        // The default answer asks for no notice per button, so one paint logs a single pre-paint
        // event.
        return CDRF_DODEFAULT;
    }
    void Log(const SEvent &event)
    {
        std::lock_guard lock(m_lock);
        m_log.push_back(event);
    }
    std::vector<SEvent> TakeLog()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_log, {});
    }
    std::function<LRESULT(NMHDR *)> m_answer;
    RECT m_dropDownRect;
    RECT m_preClip;
    RECT m_preRect;
    std::mutex m_lock;
    std::vector<SEvent> m_log;
};

// One button as the browser toolbars add theirs: its caption through the add-string message (a
// list of one text), the auto-size style, a separator after it when asked.
struct SRow {
    int id;
    int image; // I_IMAGENONE: none
    std::string caption;
    BYTE style;
    bool captionShown;
    bool enabled;
    bool separatorAfter;
};

void AddRow(CToolBarCtrl &toolbar, const SRow &row)
{
    TBBUTTON button;
    button.iBitmap = row.image;
    button.idCommand = row.id;
    button.fsState = row.enabled ? TBSTATE_ENABLED : 0;
    button.fsStyle = static_cast<BYTE>(row.style | BTNS_AUTOSIZE | (row.captionShown ? BTNS_SHOWTEXT : 0));
    if (!row.caption.empty()) {
        // The string list ends with an empty string: "Hold" becomes the text, a zero that ends it
        // and a zero that ends the list. AddStrings returns the index of the text, which the
        // button refers to. A row with an empty caption adds nothing, as an empty list is refused
        // with -1.
        std::string list = row.caption;
        list.append(2, '\0');
        button.iString = toolbar.AddStrings(list.c_str());
    }
    toolbar.AddButtons(1, &button);
    if (row.separatorAfter) {
        // The record is reused as it stands, so the separator carries the command, state and
        // string of the button before it. The tests count on that: a command's separator comes
        // after its button in the list.
        button.fsStyle = BTNS_SEP;
        button.iBitmap = -1;
        toolbar.AddButtons(1, &button);
    }
}

int Width(const RECT &rect) { return rect.right - rect.left; }
// A rectangle as something the test framework compares and prints.
std::array<LONG, 4> Box(const RECT &rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// Owns the window thread and the objects that its functions refer to. The windows belong to that
// thread, so tests call the toolbar through OnToolbar or the driver.
class ToolBarTest : public ::testing::Test {
protected:
    // The thread's functions use the host, the toolbar and the strip, so the thread goes before
    // these members are destroyed.
    ~ToolBarTest() override { m_thread.reset(); }

    // A host and toolbar on a window thread, with `extended` style, a strip of four 16 x 16 images
    // and `rows`.
    void Build(const std::vector<SRow> &rows, DWORD extended = kMixed, DWORD style = kToolbarStyle)
    {
        m_registration = std::make_unique<CResourceModuleRegistration>(nullptr, &m_languageStrings);
        m_toolbar.m_lock = &m_host.m_lock;
        m_toolbar.m_log = &m_host.m_log;
        m_toolbar.m_language = m_registration->Handle();
        // Rows and styles are captured by copy: the lambda runs on another thread, and the rows
        // are often a temporary of the caller.
        m_thread = std::make_unique<CUiThread>([=, this] {
            m_host.CreateEx(0, "Browser", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 100}, nullptr, 0);
            m_toolbar.Create(style, RECT{0, 0, 1020, 22}, &m_host, kToolbarId);
            m_toolbar.SetExtendedStyle(extended);
            // The image size comes before the first AddBitmap, as it can no longer change once
            // images are there. The 64 x 16 strip then divides into four images.
            m_toolbar.SetBitmapSize(SIZE{16, 16});
            m_strip.Attach(CreateBitmapRecord(64, 16, 32));
            m_firstImage = m_toolbar.AddBitmap(4, &m_strip);
            for (const SRow &row : rows)
                AddRow(m_toolbar, row);
        });
        m_thread->m_end = [this] {
            m_toolbar.DestroyWindow();
            m_host.DestroyWindow();
        };
    }
    // Runs `act` with the toolbar on its thread.
    template <class Act> auto OnToolbar(Act act)
    {
        // A default value, to be assigned on the window thread. It rules out a function returning
        // void, which is why some callers return a 0 they do not use. The result may be read only
        // once the function has run, so this relies on OnWindowThread to wait for it.
        decltype(act(m_toolbar)) result{};
        m_driver.OnWindowThread(m_toolbar.m_hWnd, [&] {
            result = act(m_toolbar);
            return LRESULT(0);
        });
        return result;
    }
    SToolbarButton Button(int id)
    {
        // The first match is the button itself, as a separator that shares its command comes after
        // it. A missing button fails the test without ending it, and the caller goes on with a
        // default record.
        for (const SToolbarButton &button : m_driver.ToolbarSnapshot(m_toolbar.m_hWnd))
            if (button.command == id)
                return button;
        ADD_FAILURE() << "no button " << id;
        return {};
    }

    CUiDriver m_driver;
    CLanguageStrings m_languageStrings;
    std::unique_ptr<CResourceModuleRegistration> m_registration;
    CToolbarHost m_host;
    CTestToolbar m_toolbar;
    CGdiObject m_strip;
    // Neither an index nor the -1 that stands for failure, so a 0 seen later was returned by
    // AddBitmap.
    int m_firstImage = -2;
    std::unique_ptr<CUiThread> m_thread;
};


// Shaped like the services toolbar: image buttons whose captions are tooltips, a caption shown
// beside an image, whole drop-downs, disabled placeholders of blanks, separators. The system font
// is 8 pixels a character; a row is 22 pixels high (16-pixel images).
TEST_F(ToolBarTest, AToolbarShapedLikeTheServicesToolbarLaysItsButtonsOutByTheWidthRule)
{
    struct SCase {
        SRow row;
        int width;
    };
    const std::string tarvex = "Tarvex" + std::string(29, ' ');
    // Widths are written as left margin, image, gap, caption, arrow and right margin: the third
    // row is 4 + 16 + 4 + 64 + 4 = 92. In the image rows that do not show their caption, the
    // caption takes no room. All rows with their separators end at 1008, inside the toolbar's
    // 1020.
    const SCase cases[] = {
        {{2000, 0, "", BTNS_BUTTON, false, true, true}, 4 + 16 + 4},
        {{1001, 1, "Options", BTNS_BUTTON, false, true, true}, 4 + 16 + 4},
        {{106, 2, "Services", BTNS_BUTTON, true, true, true}, 4 + 16 + 4 + 8 * 8 + 4},
        {{2018, I_IMAGENONE, "Anywhere", BTNS_WHOLEDROPDOWN, true, true, true}, 4 + 8 * 8 + 12 + 4},
        {{2015, I_IMAGENONE, tarvex, BTNS_BUTTON, true, false, true}, 4 + 35 * 8 + 4},
        {{2006, 3, "Call Forward Always", BTNS_BUTTON, false, true, false}, 4 + 16 + 4},
        {{2024, I_IMAGENONE, std::string(29, ' '), BTNS_BUTTON, true, false, true}, 4 + 29 * 8 + 4},
        {{2017, 3, "Vistrel Enterprise", BTNS_WHOLEDROPDOWN, true, true, false}, 4 + 16 + 4 + 18 * 8 + 12 + 4},
    };
    std::vector<SRow> rows;
    for (const SCase &c : cases)
        rows.push_back(c.row);
    Build(rows);
    EXPECT_EQ(m_firstImage, 0);

    const std::vector<SToolbarButton> buttons = m_driver.ToolbarSnapshot(m_toolbar.m_hWnd);
    // left is where the next button must start and at is its place in the snapshot; a separator
    // moves both. The second button starts at 24 + 8 = 32.
    int left = 0;
    std::size_t at = 0;
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.row.id);
        ASSERT_LT(at, buttons.size());
        const SToolbarButton &button = buttons[at++];
        EXPECT_EQ(button.command, c.row.id);
        EXPECT_EQ(button.caption, c.row.caption);
        EXPECT_EQ(button.captionShown, c.row.captionShown);
        EXPECT_EQ(button.state, c.row.enabled ? TBSTATE_ENABLED : 0);
        EXPECT_EQ(button.rect.left, left) << "the placement rule: the sum of the widths before it";
        EXPECT_EQ(Width(button.rect), c.width);
        EXPECT_EQ(button.rect.top, 0);
        EXPECT_EQ(button.rect.bottom, 22);
        left += c.width;
        if (c.row.separatorAfter) {
            ASSERT_LT(at, buttons.size());
            EXPECT_EQ(buttons[at].command, c.row.id) << "a separator made from the same record";
            EXPECT_EQ(Width(buttons[at++].rect), 8);
            left += 8;
        }
    }
    EXPECT_EQ(at, buttons.size());
    // The six buttons up to 2006 and the five separators among them take the places 0 to 10.
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.CommandToIndex(2024); }), 11)
        << "a command's first button, not its separator";
}

TEST_F(ToolBarTest, ButtonStylesGiveTheirWidthsAndArrowParts)
{
    struct SCase {
        const char *what;
        DWORD extended;
        BYTE style;
        int image;
        const char *caption;
        bool captionShown;
        int width;
        bool arrowPart;
    };
    // "Hold" is 4 * 8 = 32 wide, so image and caption give 60. Without the mixed style a caption
    // counts even when BTNS_SHOWTEXT is missing; with it the flag decides for an image button. The
    // arrow of a whole drop-down adds 12 to the width but gets no rectangle of its own.
    const SCase cases[] = {
        {"image only", 0, BTNS_BUTTON, 0, "", false, 24, false},
        {"image and a shown caption", 0, BTNS_BUTTON, 0, "Hold", false, 4 + 16 + 4 + 32 + 4, false},
        {"mixed: an unshown caption takes no room", TBSTYLE_EX_MIXEDBUTTONS, BTNS_BUTTON, 0, "Hold", false, 24, false},
        {"mixed: BTNS_SHOWTEXT shows it", TBSTYLE_EX_MIXEDBUTTONS, BTNS_BUTTON, 0, "Hold", true, 60, false},
        {"no image: caption only", 0, BTNS_BUTTON, I_IMAGENONE, "Transfer", false, 4 + 64 + 4, false},
        {"whole drop-down: an arrow, no part", 0, BTNS_WHOLEDROPDOWN, I_IMAGENONE, "Links", false, 4 + 40 + 12 + 4, false},
        {"drop-down with arrows: a part of its own", TBSTYLE_EX_DRAWDDARROWS, BTNS_DROPDOWN, 0, "", false, 24 + 12, true},
        {"drop-down without arrows", 0, BTNS_DROPDOWN, 0, "", false, 24, false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.what);
        Build({{2002, c.image, c.caption, c.style, c.captionShown, true, false}}, c.extended);
        const SToolbarButton button = Button(2002);
        EXPECT_EQ(Width(button.rect), c.width);
        EXPECT_EQ(Width(button.arrow) == 12, c.arrowPart);
        if (c.arrowPart)
            EXPECT_EQ(button.arrow.right, button.rect.right);
        // The same host and toolbar objects are created anew in the next round, so the old thread
        // and its windows must be gone first.
        m_thread.reset();
    }
}

TEST_F(ToolBarTest, ThreeAutoSizedButtonsGiveTheRulesRectanglesAndAHiddenOneHasNone)
{
    Build({{2002, 0, "Hold", BTNS_BUTTON, true, true, false},
           {2029, 1, "Answer", BTNS_BUTTON, true, true, false},
           {2032, 2, "Conference", BTNS_BUTTON, true, true, false}},
          0);
    auto rectOf = [this](int index) {
        return OnToolbar([index](CToolBarCtrl &toolbar) {
            RECT rect{-1, -1, -1, -1};
            // make_pair takes rect by reference and copies it inside, after GetItemRect has filled
            // it. The -1 values would show up if a call reported success and wrote nothing.
            return std::make_pair(toolbar.GetItemRect(index, &rect), rect);
        });
    };
    // 60 is 4 + 16 + 4 + 4 * 8 + 4; six letters give 76 and ten give 108, so the right edges are
    // 60, 136 and 244.
    const std::pair<BOOL, RECT> expected[] = {
        {TRUE, {0, 0, 60, 22}}, {TRUE, {60, 0, 136, 22}}, {TRUE, {136, 0, 244, 22}}};
    for (int i = 0; i < 3; ++i) {
        const auto [found, rect] = rectOf(i);
        EXPECT_TRUE(found);
        EXPECT_EQ(Box(rect), Box(expected[i].second)) << i;
    }
    EXPECT_TRUE(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.HideButton(2029); }));
    EXPECT_FALSE(rectOf(1).first) << "a hidden button has no rectangle";
    // With the middle 76 gone, the third button moves from 136 to 60 and keeps its width of 108.
    EXPECT_EQ(Box(rectOf(2).second), Box(RECT{60, 0, 168, 22})) << "and takes no room";
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) {
                  RECT rect;
                  return toolbar.GetRect(2029, &rect);
              }),
              FALSE);
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.CommandToIndex(4711); }), -1);
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.GetState(4711); }), -1);
}

TEST_F(ToolBarTest, ButtonInformationTakesBothRecordSizesAndASetWidthHoldsUntilTheSettingsChange)
{
    Build({{2014, I_IMAGENONE, std::string(38, ' '), BTNS_BUTTON, true, false, false},
           {2002, 0, "Answer", BTNS_BUTTON, false, true, false}});
    auto setInfo = [this](int id, TBBUTTONINFO info) {
        return OnToolbar([&](CToolBarCtrl &toolbar) { return toolbar.SetButtonInfo(id, &info); });
    };
    TBBUTTONINFO width;
    width.dwMask = TBIF_SIZE;
    width.cx = 200;
    for (UINT size : {kToolbarButtonInfoSize32, static_cast<UINT>(sizeof(TBBUTTONINFO))}) {
        width.cbSize = size;
        EXPECT_TRUE(setInfo(2014, width)) << size;
    }
    width.cbSize = 20;
    EXPECT_FALSE(setInfo(2014, width)) << "another record size is refused";
    EXPECT_EQ(Width(Button(2014).rect), 200);
    EXPECT_EQ(Button(2002).rect.left, 200);

    // A settings change drops a set width: the 38 blanks are measured again, 4 + 304 + 4 = 312.
    m_driver.BroadcastSettingChange();
    EXPECT_EQ(Width(Button(2014).rect), 4 + 38 * 8 + 4) << "auto-sized again";
    width.cbSize = kToolbarButtonInfoSize32;
    EXPECT_TRUE(setInfo(2014, width));

    TBBUTTONINFO text;
    text.cbSize = kToolbarButtonInfoSize32;
    // TBIF_SIZE is not in the mask, so the 116 found afterwards, 4 + 16 + 4 + 88 + 4, comes from
    // measuring the new image and caption.
    text.dwMask = TBIF_TEXT | TBIF_IMAGE | TBIF_STATE;
    char caption[] = "Dial Number";
    text.pszText = caption;
    text.iImage = 2;
    text.fsState = TBSTATE_ENABLED | TBSTATE_CHECKED;
    EXPECT_TRUE(setInfo(2014, text));
    const SToolbarButton changed = Button(2014);
    EXPECT_EQ(changed.caption, "Dial Number");
    EXPECT_EQ(changed.image, 2);
    EXPECT_EQ(changed.state, TBSTATE_ENABLED | TBSTATE_CHECKED);
    EXPECT_EQ(Width(changed.rect), 4 + 16 + 4 + 11 * 8 + 4) << "a new caption measures the button again";
    EXPECT_FALSE(setInfo(4711, text));

    char buffer[5] = {};
    TBBUTTONINFO read;
    read.dwMask = TBIF_TEXT | TBIF_SIZE | TBIF_STYLE | TBIF_STATE | TBIF_IMAGE;
    read.pszText = buffer;
    read.cchText = sizeof buffer;
    // Success is the button's index, here 0 for the first button, and not a truth value; -1 means
    // no such command.
    EXPECT_EQ(OnToolbar([&](CToolBarCtrl &toolbar) { return toolbar.GetButtonInfo(2014, &read); }), 0);
    EXPECT_STREQ(buffer, "Dial") << "cut to the buffer";
    EXPECT_EQ(read.cx, Width(changed.rect));
    EXPECT_EQ(read.fsStyle, BTNS_AUTOSIZE | BTNS_SHOWTEXT);
    EXPECT_EQ(read.iImage, 2);
    EXPECT_EQ(OnToolbar([&](CToolBarCtrl &toolbar) { return toolbar.GetButtonInfo(4711, &read); }), -1);

    // The states the toolbars read and set: enabled 4, checked 1.
    EXPECT_TRUE(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.EnableButton(2002, FALSE); }));
    // Disabling clears one bit and checking sets another, so checked alone is left; SetState then
    // replaces the whole state.
    EXPECT_TRUE(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.CheckButton(2002); }));
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.GetState(2002); }), TBSTATE_CHECKED);
    EXPECT_TRUE(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.SetState(2002, TBSTATE_ENABLED); }));
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.GetState(2002); }), TBSTATE_ENABLED);
}

TEST_F(ToolBarTest, ClicksAndDropDownsNotifyTheParentAsTheButtonsStylesSay)
{
    Build({{2002, 0, "Answer", BTNS_BUTTON, false, true, false},
           {2029, 1, "Hold", BTNS_BUTTON, false, false, false},
           {2018, I_IMAGENONE, "Anywhere", BTNS_WHOLEDROPDOWN, true, true, false},
           {2050, 2, "", BTNS_DROPDOWN, false, true, false},
           {2033, 3, "End", BTNS_BUTTON, false, true, false}});
    OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.HideButton(2033); });
    // Events from creation and the first paint may already be logged and would mix with those of
    // the clicks.
    m_host.TakeLog();
    struct SCase {
        const char *what;
        int id;
        bool dropDown; // ClickDropDown, else ClickToolbarButton
        // Whether the driver found something to click, which is not whether the toolbar told its
        // parent: a disabled button gives true and no event.
        bool acted;
        std::vector<SEvent> notified;
    };
    const SCase cases[] = {
        {"a click: one command", 2002, false, true, {{WM_COMMAND, 2002, BN_CLICKED}}},
        {"a disabled button: nothing", 2029, false, true, {}},
        {"a whole drop-down: only the drop-down", 2018, false, true, {{WM_NOTIFY, 2018, TBN_DROPDOWN}}},
        {"a whole drop-down's drop-down", 2018, true, true, {{WM_NOTIFY, 2018, TBN_DROPDOWN}}},
        {"a drop-down's main part: its command", 2050, false, true, {{WM_COMMAND, 2050, BN_CLICKED}}},
        {"a drop-down's arrow: the drop-down", 2050, true, true, {{WM_NOTIFY, 2050, TBN_DROPDOWN}}},
        {"a plain button has no drop-down", 2002, true, false, {}},
        {"a hidden button cannot be clicked", 2033, false, false, {}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.dropDown ? m_driver.ClickDropDown(m_toolbar.m_hWnd, c.id) : m_driver.ClickToolbarButton(m_toolbar.m_hWnd, c.id),
                  c.acted);
        std::vector<SEvent> notified;
        for (const SEvent &event : m_host.TakeLog())
            if (event.code != NM_CUSTOMDRAW && event.message != WM_ERASEBKGND)
                notified.push_back(event);
        EXPECT_EQ(notified, c.notified);
        EXPECT_EQ(Button(c.id).state & TBSTATE_PRESSED, 0) << "released again";
    }
    // The latest drop-down in the table is the one of 2050's arrow; the two cases after it send
    // none, so its rectangle is still there.
    EXPECT_EQ(Box(m_host.m_dropDownRect), Box(Button(2050).rect)) << "the drop-down tells the button's rectangle";
}

TEST_F(ToolBarTest, MovedUnderAnotherWindowTheToolbarStillNotifiesTheWindowItWasCreatedIn)
{
    Build({{2002, 0, "Answer", BTNS_BUTTON, false, true, false},
           {2018, I_IMAGENONE, "Anywhere", BTNS_WHOLEDROPDOWN, true, true, false}});
    CToolbarHost slot; // as a rebar band: it takes the toolbar in and records what reaches it
    // The slot is created and the toolbar moved on the toolbar's own thread. SetParent returns the
    // former parent, and null when it refuses.
    OnToolbar([&](CToolBarCtrl &toolbar) {
        slot.CreateEx(0, "Browser", WS_CHILD | WS_VISIBLE, RECT{0, 0, 1024, 22}, m_host.m_hWnd, 0);
        EXPECT_EQ(SetParent(toolbar.m_hWnd, slot.m_hWnd), m_host.m_hWnd);
        EXPECT_EQ(SetParent(slot.m_hWnd, toolbar.m_hWnd), nullptr) << "not into its own child";
        return GetParent(toolbar.m_hWnd) == slot.m_hWnd;
    });
    m_host.TakeLog();

    ASSERT_TRUE(m_driver.ClickToolbarButton(m_toolbar.m_hWnd, 2002));
    ASSERT_TRUE(m_driver.ClickToolbarButton(m_toolbar.m_hWnd, 2018));
    std::vector<SEvent> notified;
    for (const SEvent &event : m_host.TakeLog())
        if (event.code != NM_CUSTOMDRAW && event.message != WM_ERASEBKGND)
            notified.push_back(event);
    EXPECT_EQ(notified, (std::vector<SEvent>{{WM_COMMAND, 2002, BN_CLICKED}, {WM_NOTIFY, 2018, TBN_DROPDOWN}}));
    EXPECT_TRUE(slot.TakeLog().empty());
    EXPECT_EQ(GetParent(m_toolbar.m_hWnd), slot.m_hWnd);

    // The toolbar goes back to the host before the slot is destroyed, as a destroyed window takes
    // its children along.
    OnToolbar([&](CToolBarCtrl &toolbar) {
        SetParent(toolbar.m_hWnd, m_host.m_hWnd);
        return slot.DestroyWindow();
    });
}

TEST_F(ToolBarTest, TooltipsAskTheToolbarThenItsParentAndFallBackToAnUnshownCaption)
{
    Build({{2002, 0, "Answer", BTNS_BUTTON, false, true, false},
           {106, 1, "Services", BTNS_BUTTON, true, true, false},
           {2031, 2, "", BTNS_BUTTON, false, true, false},
           {2000, 3, "", BTNS_BUTTON, false, true, false},
           {2017, 3, "Links", BTNS_WHOLEDROPDOWN, true, true, false}});
    std::vector<UINT> asked;
    const std::string longName(200, 'n');
    m_host.m_answer = [&](NMHDR *header) -> LRESULT {
        asked.push_back(header->code);
        if (header->code == TTN_NEEDTEXTA) {
            auto *request = reinterpret_cast<NMTTDISPINFOA *>(header);
            if (header->idFrom == 2000) {
                // A text longer than the buffer, cut to 79 characters as the toolbars do.
                CopyWholeCharacters(longName, request->szText, sizeof request->szText);
                return 1;
            }
            if (header->idFrom == 2017) { // its own buffer, full, through the text pointer
                // All 80 characters are used and no zero ends them, so the reader must stop at the
                // buffer's size even when it gets there through lpszText.
                std::fill(std::begin(request->szText), std::end(request->szText), 'y');
                request->lpszText = request->szText;
                return 1;
            }
            return 0;
        }
        auto *request = reinterpret_cast<NMTTDISPINFOW *>(header);
        switch (header->idFrom) {
        case 2000: // the whole buffer, with no room left for a terminating zero
            std::fill(std::begin(request->szText), std::end(request->szText), u'x');
            return 1;
        case 2017:
            // The literal outlives this call, as it must: the text is read after the handler has
            // returned.
            request->lpszText = const_cast<LPWSTR>(u"Links of the portal");
            return 1;
        default:
            return 0;
        }
    };
    struct SCase {
        const char *what;
        int id;
        bool narrow;
        std::string shown;
    };
    const SCase cases[] = {
        {"unanswered: the caption the button does not show", 2002, false, "Answer"},
        {"unanswered and the caption shows: nothing", 106, false, ""},
        {"the subclass answers with a language file's string", 2031, false, "Appeler la messagerie"},
        {"the parent answers with a text", 2017, false, "Links of the portal"},
        {"a full buffer is read to its end only", 2000, false, std::string(80, 'x')},
        {"narrow: a long answer cut to 79", 2000, true, std::string(79, 'n')},
        {"narrow and unanswered: the caption", 2002, true, "Answer"},
        {"narrow: the full buffer through the text pointer", 2017, true, std::string(80, 'y')},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        EXPECT_EQ(m_driver.HoverToolbarButton(m_toolbar.m_hWnd, c.id, c.narrow), c.shown);
        // The toolbar's own subclass answers 2031 (wide) before the parent is asked.
        const bool subclassAnswers = c.id == 2031 && !c.narrow;
        // One request, of the kind the case asks for, must reach the parent, whether or not it
        // answers; a second question in the other kind would fail here.
        EXPECT_EQ(asked, subclassAnswers ? std::vector<UINT>{} : std::vector<UINT>{c.narrow ? TTN_NEEDTEXTA : TTN_NEEDTEXTW});
    }
    m_toolbar.m_transferable = true;
    EXPECT_EQ(m_driver.HoverToolbarButton(m_toolbar.m_hWnd, 2031), "Transfert vers la messagerie");
    // Frees the module while m_language still holds its handle, so the id the subclass answers
    // with can no longer be looked up.
    m_registration.reset();
    EXPECT_EQ(m_driver.HoverToolbarButton(m_toolbar.m_hWnd, 2031), "") << "a string id of a freed module is no text";
}

TEST_F(ToolBarTest, WithoutTheTooltipStyleNothingIsAsked)
{
    // With the style, an unanswered request would fall back to the unshown caption "Answer", so
    // the empty text below shows that no tooltip was looked for.
    Build({{2002, 0, "Answer", BTNS_BUTTON, false, true, false}}, kMixed, kToolbarStyle & ~TBSTYLE_TOOLTIPS);
    int asked = 0;
    m_host.m_answer = [&](NMHDR *) {
        ++asked;
        return LRESULT(0);
    };
    EXPECT_EQ(m_driver.HoverToolbarButton(m_toolbar.m_hWnd, 2002), "");
    EXPECT_EQ(asked, 0);
}

TEST_F(ToolBarTest, PaintingErasesThenAsksTheParentWithTheContextAndItsClipBox)
{
    Build({{2002, 0, "Answer", BTNS_BUTTON, false, true, false}, {106, 1, "Services", BTNS_BUTTON, true, false, false}});
    OnToolbar([](CToolBarCtrl &toolbar) { // the first paint, whenever the loop would have done it
        toolbar.UpdateWindow();
        return 0;
    });
    SPaintRecord before;
    m_driver.LastPaint(m_toolbar.m_hWnd, before);
    m_host.TakeLog();
    OnToolbar([](CToolBarCtrl &toolbar) {
        // The part ends at 50, inside the second button, which runs from 24 to 116, so it touches
        // both buttons and both images are expected.
        const RECT part{0, 0, 50, 22};
        toolbar.InvalidateRect(&part, TRUE);
        toolbar.UpdateWindow();
        return 0;
    });
    EXPECT_EQ(m_host.TakeLog(),
              (std::vector<SEvent>{{WM_ERASEBKGND, 0, 0}, {WM_NOTIFY, static_cast<int>(CDDS_PREPAINT), NM_CUSTOMDRAW}}));
    EXPECT_EQ(Box(m_host.m_preRect), Box(RECT{0, 0, 50, 22})) << "the clip box is the part being painted";
    EXPECT_EQ(Box(m_host.m_preClip), Box(m_host.m_preRect));

    SPaintRecord paint;
    ASSERT_TRUE(m_driver.LastPaint(m_toolbar.m_hWnd, paint));
    EXPECT_GT(paint.serial, before.serial);
    ASSERT_FALSE(paint.calls.empty());
    // The host's fill lands in the same record as the toolbar's own drawing because the host
    // painted into the context it was handed.
    EXPECT_EQ(paint.calls.front().kind, EDrawCall::FillRect);
    EXPECT_EQ(paint.calls.front().brushColour, kBackground) << "the parent's fill comes first";
    std::vector<std::string> texts;
    int images = 0;
    for (const SDrawCall &call : paint.calls) {
        if (call.kind == EDrawCall::DrawText) {
            texts.push_back(call.text);
            EXPECT_EQ(call.state.textColour, GetSysColor(COLOR_GRAYTEXT)) << "a disabled button's caption";
        }
        images += call.kind == EDrawCall::DrawImage;
    }
    EXPECT_EQ(texts, std::vector<std::string>{"Services"}) << "only shown captions are drawn";
    EXPECT_EQ(images, 2);
}

TEST_F(ToolBarTest, TheFontAndTheSettingsChangeReachTheToolbar)
{
    Build({{2024, I_IMAGENONE, std::string(29, ' '), BTNS_BUTTON, true, false, false}});
    CFont arial;
    arial.CreatePointFont(80, "Arial"); // 11 pixels high: 6 a character
    OnToolbar([&](CToolBarCtrl &toolbar) {
        toolbar.SetFont(&arial);
        return 0;
    });
    // The new font measures the button again: 29 blanks take 174 instead of 232, so the width goes
    // from 240 to 182.
    EXPECT_EQ(Width(Button(2024).rect), 4 + 29 * 6 + 4);
    m_host.TakeLog();
    m_driver.BroadcastSettingChange();
    int changes = 0;
    // The host has no handler for this message, so the count is the toolbar's alone.
    for (const SEvent &event : m_host.TakeLog())
        changes += event.message == WM_SETTINGCHANGE;
    EXPECT_EQ(changes, 1) << "once, to the toolbar's own subclass";
    OnToolbar([](CToolBarCtrl &toolbar) {
        // arial is a local of this test, so the toolbar gives it up before it is destroyed.
        toolbar.SetFont(nullptr);
        return 0;
    });
}

TEST_F(ToolBarTest, ButtonsAndStringsAreAddedInsertedAndDeleted)
{
    Build({{2002, 0, "Answer", BTNS_BUTTON, false, true, false}});
    // The length of 10 is given because a string made from the plain literal would stop at the
    // first zero and lose "End". "Answer" from Build has index 0, so these two get 1 and 2.
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.AddStrings(std::string("Hold\0End\0\0", 10).c_str()); }), 1)
        << "the first new string's index";
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) {
                  return static_cast<int>(toolbar.SendMessage(TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"Transfert\0\0")));
              }),
              3);
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.AddStrings("\0"); }), -1) << "an empty list";
    TBBUTTON inserted;
    inserted.idCommand = 2030;
    inserted.iBitmap = 1;
    inserted.fsState = TBSTATE_ENABLED;
    inserted.fsStyle = BTNS_AUTOSIZE;
    inserted.iString = 3;
    // Goes in front of index 0, so 2002 moves to index 1 and comes back to the left edge once this
    // button is deleted.
    EXPECT_TRUE(OnToolbar([&](CToolBarCtrl &toolbar) { return toolbar.InsertButton(0, &inserted); }));
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.GetButtonCount(); }), 2);
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.CommandToIndex(2030); }), 0);
    EXPECT_EQ(Button(2030).caption, "Transfert");
    TBBUTTON read;
    EXPECT_TRUE(OnToolbar([&](CToolBarCtrl &toolbar) { return toolbar.GetButton(0, &read); }));
    EXPECT_EQ(read.idCommand, 2030);
    EXPECT_EQ(read.iString, 3);
    EXPECT_TRUE(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.DeleteButton(0); }));
    EXPECT_FALSE(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.DeleteButton(5); }));
    EXPECT_EQ(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.CommandToIndex(2030); }), -1);
    EXPECT_EQ(Button(2002).rect.left, 0);

    CGdiObject more;
    more.Attach(CreateBitmapRecord(32, 16, 32));
    // The 32 x 16 strip holds two images, which follow the four of Build, 0 to 3.
    EXPECT_EQ(OnToolbar([&](CToolBarCtrl &toolbar) { return toolbar.AddBitmap(2, &more); }), 4) << "after the first strip";
    EXPECT_FALSE(OnToolbar([](CToolBarCtrl &toolbar) { return toolbar.SetBitmapSize(SIZE{24, 24}); }))
        << "the bitmap size is fixed once images are added";
}

} // namespace toolbar_test
