// The services toolbar's boxes, tooltips and Anywhere menu as a user meets them: typing and Enter
// routed by the browser to the band, picks in the boxes' lists, hovering over buttons (narrow and
// wide tooltips) and choosing Anywhere locations from the drop-down.
#include "tests/ie_toolbars/services/ServicesToolbarFixture.h"

#include "core/SecurityManager.h"

#include <gtest/gtest.h>

namespace services_test {

namespace {

using Lines = std::vector<std::string>;

// Equality compares id, text and check together, so one comparison of two lists also covers the
// order and the number of items.
struct SMenuItem {
    UINT id;
    std::string text;
    bool checked;
    bool operator==(const SMenuItem &other) const = default;
};

// GoogleTest prints items through this when a comparison fails, for example 3020 '555 Home'
// checked.
std::ostream &operator<<(std::ostream &out, const SMenuItem &item)
{
    return out << item.id << " '" << item.text << "'" << (item.checked ? " checked" : "");
}

} // namespace

class ServicesToolbarBoxesTest : public ServicesToolbarTest {
protected:
    // Types the text into the box's edit and releases Enter there, as the browser routes the key to
    // the band that has the focus.
    void TypeAndEnter(CHintComboBox &box, const std::string &text)
    {
        const HWND edit = EditOf(box);
        // The edit must have the focus before the key arrives, because the key is meant for the
        // box that is being typed in.
        ASSERT_TRUE(m_ui.Focus(edit));
        ASSERT_TRUE(m_ui.ReplaceText(edit, text));
        // The key goes to the band directly, on the window's own thread. S_OK means that the band
        // has used the key and the browser should not handle it further.
        OnThread([&] {
            MSG message{};
            message.hwnd = edit;
            message.message = WM_KEYUP;
            message.wParam = VK_RETURN;
            EXPECT_EQ(Band().TranslateAcceleratorIO(&message), S_OK);
        });
    }

    // Reads the menu by position on the thread that owns it. An empty menu, or a handle for which
    // the count is -1, gives an empty list.
    std::vector<SMenuItem> AnywhereItems()
    {
        std::vector<SMenuItem> items;
        OnThread([&] {
            const HMENU menu = Toolbar().AnywhereMenu();
            for (int position = 0; position < GetMenuItemCount(menu); ++position) {
                // Holds 127 bytes and the terminator; a longer caption would be cut, so the tests'
                // captions must stay shorter.
                char text[128] = {};
                GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
                const UINT state = GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
                items.push_back({GetMenuItemID(menu, position), text, (state & MF_CHECKED) != 0});
            }
        });
        return items;
    }

    // Opens the Anywhere drop-down and chooses the item.
    void Choose(UINT id)
    {
        // Calls from earlier steps are dropped, so that Commands() afterwards shows only what this
        // choice caused.
        m_control.ClearCalls();
        // The choice is arranged before the drop-down is clicked, so that it is ready when the
        // menu opens.
        m_ui.ChooseMenuItem(id);
        ASSERT_TRUE(m_ui.ClickDropDown(ToolbarWindow(), 2018));
        ASSERT_TRUE(m_ui.WaitForPosted(ToolbarWindow()));
    }

    // The ending that a search request carries: with a cookie of 7, a search for abc is recorded
    // as RequestSearch abc|7.
    std::string Cookie() { return "|" + std::to_string(Toolbar().DisplayCookie()); }
};

TEST_F(ServicesToolbarBoxesTest, EnterInTheSearchBoxSendsTheTrimmedTextCutAtACharacterAndShowsTheHintAgain)
{
    ReportLoggedIn();
    Build();
    const std::string cookie = Cookie();
    // The limit is 255 bytes, not characters. 254 letters and a two-byte character make 256, so
    // the whole character is dropped and 254 bytes are sent. After 250 letters, the first
    // three-byte character ends at 253 and stays, while the second would end at 256 and goes.
    // Blanks alone trim to an empty search, which is still sent.
    const struct {
        std::string typed;
        Lines calls;
    } rows[] = {
        {"Search", {}}, // the hint is no search
        {"  abc  ", {"RequestSearch abc" + cookie}},
        {"   ", {"RequestSearch " + cookie}},
        {std::string(300, 'a'), {"RequestSearch " + std::string(255, 'a') + cookie}},
        {std::string(254, 'a') + "\xC3\xA9", {"RequestSearch " + std::string(254, 'a') + cookie}},
        {std::string(250, 'a') + "\xE6\x97\xA5\xE6\x9C\xAC", // two 3-byte characters
         {"RequestSearch " + std::string(250, 'a') + "\xE6\x97\xA5" + cookie}},
        {"\xC3\xA9t\xC3\xA9", {"RequestSearch \xC3\xA9t\xC3\xA9" + cookie}},
    };
    for (const auto &row : rows) {
        // Only the start of the text labels the row, as some rows are 300 characters long.
        SCOPED_TRACE(row.typed.substr(0, 12));
        m_control.ClearCalls();
        TypeAndEnter(Toolbar().SearchBox(), row.typed);
        EXPECT_EQ(Commands(), row.calls);
        EXPECT_EQ(m_ui.Text(EditOf(Toolbar().SearchBox())), "Search");
    }
}

TEST_F(ServicesToolbarBoxesTest, EnterInTheDialBoxDialsTheNumberAsTypedButNotTheHint)
{
    ReportLoggedIn();
    Build();
    // Unlike a search, the number is not trimmed. The second row expects two blanks after
    // DialNumber: the separator and the one typed. No cookie is added either.
    const struct {
        const char *typed;
        Lines calls;
    } rows[] = {
        {"555 1234", {"DialNumber 555 1234"}},
        {" +44 (20) 7946 ", {"DialNumber  +44 (20) 7946 "}},
        {"Dial Number", {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed);
        m_control.ClearCalls();
        TypeAndEnter(Toolbar().DialBox(), row.typed);
        EXPECT_EQ(Commands(), row.calls);
        EXPECT_EQ(m_ui.Text(EditOf(Toolbar().DialBox())), "Dial Number");
    }
}

TEST_F(ServicesToolbarBoxesTest, PicksFromTheRecentListsAndTheProfileBoxReachTheServer)
{
    ReportLoggedIn();
    // The lists are scripted before the build, so the boxes can offer these entries from the
    // start.
    ASSERT_EQ(Script({"search-mru Ann|Bob", "dial-mru 555|666", "tarvex 2|0"}), "");
    Build();
    const std::string cookie = Cookie();
    CkiRoIEServicesToolbar &toolbar = Toolbar();
    // A pick sends its command without Enter. The two recent lists send the entry's text, while
    // the profile box sends a number: 1 for In Office and 4 for Unavailable.
    const struct {
        HWND box;
        const char *entry;
        Lines calls;
    } rows[] = {
        {toolbar.SearchBox().m_hWnd, "Bob", {"RequestSearch Bob" + cookie}},
        {toolbar.DialBox().m_hWnd, "666", {"DialNumber 666"}},
        {toolbar.ProfileBox().m_hWnd, "Tarvex - In Office", {"ChangeTarvexProfile 1"}},
        {toolbar.ProfileBox().m_hWnd, "Tarvex - Unavailable", {"ChangeTarvexProfile 4"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.entry);
        m_control.ClearCalls();
        ASSERT_TRUE(m_ui.PickComboEntry(row.box, std::string(row.entry)));
        EXPECT_EQ(Commands(), row.calls);
    }
    // Separators with the same command id are passed over. If the button is missing, the caption
    // stays empty and the check fails; otherwise it must show the profile picked in the last row.
    std::string caption;
    for (const SToolbarButton &button : m_ui.ToolbarSnapshot(ToolbarWindow()))
        if (button.command == 2015 && !(button.style & BTNS_SEP))
            caption = button.caption;
    EXPECT_EQ(caption, "Tarvex - Unavailable");
}

TEST_F(ServicesToolbarBoxesTest, EachButtonsTooltipNarrowAndWide)
{
    SeedLinks("\"logoToolTip\"=\"Our pages\"\n");
    // Longer than a tooltip can hold. "Logged in as: " takes 14 characters, which leaves 65 of the
    // 79 for the name.
    const std::string longName(100, 'n');
    Build();
    const std::string userKey = "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n";
    const std::string complete = userKey + "\"username\"=\"ann\"\n\"password\"=\"" +
                                 CSecurityManager::Encrypt("secret") +
                                 "\"\n\"portalAddress\"=\"portal.example\"\n";
    // Replaces just the password; without one the button's tooltip offers a plain log-in.
    const std::string noPassword = userKey + "\"password\"=\"\"\n";
    // The narrow text is limited to 79 bytes and the wide one to 79 characters. "Log in as: " and
    // 67 letters make 78, so a further two-byte character would reach 80 bytes and is left out of
    // the narrow text, but it is the 79th character of the wide text and stays.
    const struct {
        int command;
        ESPSessionState session;
        std::string user;
        std::string portal; // registry values seeded before
        std::string narrow;
        std::string wide;
    } rows[] = {
        {2000, SP_LOGGED_IN, "", "", "Logged in", "Logged in"},
        {2000, SP_LOGGED_IN, "ann", "", "Logged in as: ann", "Logged in as: ann"},
        {2000, SP_LOGGED_IN, longName, "", "Logged in as: " + longName.substr(0, 65),
         "Logged in as: " + longName.substr(0, 65)},
        {2000, SP_NOT_LOGGED_IN, "ann", "", "Log in as: ann", "Log in as: ann"},
        {2000, SP_NOT_LOGGED_IN, "", "", "Log in", "Log in"},
        // A name of two-byte characters is cut before the character that does not fit.
        {2000, SP_NOT_LOGGED_IN, std::string(40, 'x') + "\xC3\xA9\xC3\xA9", "",
         "Log in as: " + std::string(40, 'x') + "\xC3\xA9\xC3\xA9",
         "Log in as: " + std::string(40, 'x') + "\xC3\xA9\xC3\xA9"},
        {2000, SP_NOT_LOGGED_IN, std::string(67, 'x') + "\xC3\xA9", "", "Log in as: " + std::string(67, 'x'),
         "Log in as: " + std::string(67, 'x') + "\xC3\xA9"},
        // Its caption shows, so only the wide request answers.
        {106, SP_NOT_LOGGED_IN, "", "", "", "Services"},
        {2101, SP_NOT_LOGGED_IN, "", complete, "Portal Auto-Login", "Portal Auto-Login"},
        {2101, SP_NOT_LOGGED_IN, "", noPassword, "Portal Login", "Portal Login"},
        {2017, SP_NOT_LOGGED_IN, "", "", "Our pages", "Our pages"},
        {2018, SP_NOT_LOGGED_IN, "", "", "Anywhere", "Anywhere"},
        // Not answered: the caption the button does not show.
        {1001, SP_NOT_LOGGED_IN, "", "", "Options", "Options"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.command) + " " + row.user.substr(0, 8));
        if (!row.portal.empty())
            SeedRegistry(row.portal);
        ASSERT_EQ(Script({"user " + row.user}), "");
        // The session is changed only when the row needs another state. Rows that share a state
        // get a new user name without a session change, and the tooltip must show it all the same.
        if (Toolbar().SessionState() != row.session)
            ChangeSession(row.session);
        // The last argument selects the narrow request when true and the wide one when false.
        EXPECT_EQ(m_ui.HoverToolbarButton(ToolbarWindow(), row.command, true), row.narrow);
        EXPECT_EQ(m_ui.HoverToolbarButton(ToolbarWindow(), row.command, false), row.wide);
    }
}

TEST_F(ServicesToolbarBoxesTest, TheAnywhereMenuListsTheLocationsAsSentThenConfigure)
{
    ReportLoggedIn();
    ASSERT_EQ(Script({"location 555|Home|1", "location 666|Car|0"}), "");
    Build();
    Fire("OnServiceConfigChanged 12|1");
    // Each location's item joins number and name with a blank, takes the next id from 3020 and is
    // checked if its last field was 1. Configure comes last with its fixed id.
    EXPECT_EQ(AnywhereItems(),
              (std::vector<SMenuItem>{
                  {3020, "555 Home", true}, {3021, "666 Car", false}, {3030, "Configure...", false}}));
    EXPECT_EQ(ButtonState(2018), TBSTATE_ENABLED);

    // The next report builds it again from the server's list, once.
    Fire("OnServiceConfigChanged 12|2");
    // Two locations and Configure; five or six items would mean that the new list was added to the
    // old one.
    EXPECT_EQ(AnywhereItems().size(), 3u);
    // Logged out, only the button changes; the menu is emptied.
    ChangeSession(SP_NOT_LOGGED_IN);
    EXPECT_EQ(AnywhereItems(), std::vector<SMenuItem>{});
}

TEST_F(ServicesToolbarBoxesTest, TwelveLocationsGiveTenItemsAndConfigureKeepsItsOwnId)
{
    ReportLoggedIn();
    Lines script;
    // The numbers run from 5551 to 5562, two more than the menu has room for.
    for (int location = 1; location <= 12; ++location)
        script.push_back("location " + std::to_string(5550 + location) + "|Place " +
                         std::to_string(location) + "|0");
    ASSERT_EQ(Script(script), "");
    Build();
    Fire("OnServiceConfigChanged 12|1");
    const std::vector<SMenuItem> items = AnywhereItems();
    ASSERT_EQ(items.size(), 11u);
    // The tenth location takes 3029, the last id before Configure's. An eleventh would get 3030,
    // and choosing it could not be told from choosing Configure.
    EXPECT_EQ(items[9], (SMenuItem{3029, "5560 Place 10", false}));
    EXPECT_EQ(items[10], (SMenuItem{3030, "Configure...", false}));
    Choose(3030);
    // Configure acts on the service as a whole, so no location's number is sent.
    EXPECT_EQ(Commands(), Lines{"ToggleService 12"});
}

TEST_F(ServicesToolbarBoxesTest, ChoosingALocationTogglesItsNumberAndItsCheckAtOnce)
{
    ReportLoggedIn();
    ASSERT_EQ(Script({"location 555|Home|1", "location 666|Car|0"}), "");
    Build();
    Fire("OnServiceConfigChanged 12|1");
    Choose(3020);
    EXPECT_EQ(Commands(), Lines{"ToggleAnywhereLocation 555"});
    Choose(3021);
    EXPECT_EQ(Commands(), Lines{"ToggleAnywhereLocation 666"});
    // Both checks have flipped compared with the scripted list. The test fires no new service
    // report in between, so the choice itself has to change the check.
    EXPECT_EQ(AnywhereItems(),
              (std::vector<SMenuItem>{
                  {3020, "555 Home", false}, {3021, "666 Car", true}, {3030, "Configure...", false}}));

    // An item whose caption has no blank, or one that is greyed, does nothing.
    OnThread([&] {
        MENUITEMINFO info;
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<char *>("666");
        SetMenuItemInfoA(Toolbar().AnywhereMenu(), 3021, FALSE, &info);
        EnableMenuItem(Toolbar().AnywhereMenu(), 3020, MF_BYCOMMAND | MF_GRAYED);
    });
    m_control.ClearCalls();
    // Sent straight to the toolbar, because a menu would not let a greyed item be chosen.
    // SendMessage returns only after the message is handled, so the calls can be read at once.
    OnThread([&] {
        ::SendMessage(ToolbarWindow(), WM_COMMAND, 3021, 0);
        ::SendMessage(ToolbarWindow(), WM_COMMAND, 3020, 0);
    });
    EXPECT_EQ(Commands(), Lines{});
    // Index 1 is item 3021. Its check was set by the earlier choice and must survive the refused
    // command.
    EXPECT_TRUE(AnywhereItems()[1].checked);
}

} // namespace services_test
