// The services bar at work in the Outlook stand-in, with qx-fake-sp as the server: what each click,
// typed text and pick asks of the server, how the buttons, boxes and the profile drop-down follow
// the server's events, the Anywhere pop-up built from the server's locations, and the login
// button's tooltip.
//
// The services buttons and boxes have no captions, so the user's acts find them by their tags and
// go through the stand-in's own acts (a click only on a shown, enabled button; typing committed
// with Enter; a pick from the list), as the host's driver does for a caption.
#include "tests/outlook_addin/addin/AddinHostFixture.h"
#include "tests/outlook_addin/addin/BarControls.h"

#include "hosts/outlook/OfficeButton.h"
#include "hosts/outlook/OfficeComboBox.h"

#include "platform/com/ComQIPtr.h"
#include "platform/office/CommandBars.h"

#include <functional>
#include <span>
#include <utility>

namespace addin_host_test::services {
namespace {

constexpr const char *kServicesBar = "Telephony Toolbar Services";
constexpr const char *kCallControlBar = "Telephony Toolbar Call Control ";
constexpr const char *kVersion14 = "version=14.0.4760.1000";
constexpr const char *kAnywhereTag = "kiRo Services: QX ANYWHERE";
constexpr const char *kPhoneTag = "kiRo Call Control : PHONE NUM";
constexpr const char *kSearchTag = "kiRo Services: SEARCH_CONTACTS";
constexpr const char *kTarvexTag = "kiRo Services: TARVEX EXPRESS";
constexpr const char *kLoginTag = "kiRo Services: LOGIN";

// A user who is logged in, with every service configured and not active: the full update enables
// the services bar.
constexpr const char *kLoggedIn = "session 2\nservices-state 2\nservice 0|2\nservice 1|2\nservice 2|2\n"
                                  "service 3|2\nservice 5|2\nservice 6|2\nservice 11|2\nservice 12|2\n"
                                  "call-history 2\ntarvex 1|0\n";

struct SItem {
    std::string caption;
    LONG state;
    bool operator==(const SItem &) const = default;
};

std::ostream &operator<<(std::ostream &out, const SItem &item) { return out << item.caption << " " << item.state; }

class kiRoOLAddinServicesHostTest : public kiRoOLAddinHostTest {
protected:
    COutlookHost &Start(const std::string &script = kLoggedIn)
    {
        EXPECT_EQ(m_control.Script(script), "");
        // Each Outlook run's add-in starts the log afresh.
        COutlookHost &host = StartOutlook({kVersion14});
        EXPECT_TRUE(Eventually([] { return Occurrences(Log(), Entry("OnConnection3", "End")) == 1; }));
        m_control.ClearCalls();
        return host;
    }
    // Outlook ends, and a new server process with no script takes the place of the old one.
    void EndOutlookAndServer()
    {
        EndOutlook();
        const LONG server = m_control.ProcessId();
        m_control.Release();
        ASSERT_TRUE(Eventually([&] { return ProcessEnded(server); }));
        ASSERT_EQ(m_control.Connect(), S_OK);
    }

    // As the later handlers will (the selection, the call-control bar): a control made usable.
    static void Enable(COutlookHost &host, const std::string &tag)
    {
        OnTag(host, tag, [&](CommandBarControl *control) {
            control->PutVisible(true);
            control->PutEnabled(true);
        });
    }
    // As the selection will: the Dial Contact pop-up and its Business button usable, with `tag`.
    static void SetBusinessTag(COutlookHost &host, const std::string &tag)
    {
        host.Run([&] {
            CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
            CComQIPtr<CommandBars> bars(explorer->GetCommandBars());
            CComPtr<CommandBarControl> popup = bars->GetItem(_bstr_t(kCallControlBar))->GetControls()->GetItem(1);
            popup->PutEnabled(true);
            CComPtr<CommandBarControl> business = CComQIPtr<CommandBarPopup>{popup.p()}->GetControls()->GetItem(1);
            business->PutEnabled(true);
            business->PutTag(tag.c_str());
        });
    }
    // The Anywhere pop-up's items in order.
    static std::vector<SItem> AnywhereItems(COutlookHost &host)
    {
        std::vector<SItem> items;
        OnTag(host, kAnywhereTag, [&](CommandBarControl *control) {
            CComQIPtr<CommandBarPopup> popup{control};
            CComPtr<CommandBarControls> controls = popup->GetControls();
            for (LONG index = 1; index <= controls->GetCount(); ++index) {
                CComQIPtr<_CommandBarButton> item{controls->GetItem(index).p()};
                items.push_back({static_cast<const char *>(item->GetCaption()), item->GetState()});
            }
        });
        return items;
    }

    // Each text typed into the box of the tag asks the server for its calls, and the box shows
    // its placeholder afterwards.
    using STypedCase = std::pair<std::string, std::vector<std::string>>;
    void ExpectTyped(COutlookHost &host, const char *tag, std::span<const STypedCase> cases, const char *placeholder)
    {
        for (const auto &[typed, calls] : cases) {
            m_control.ClearCalls();
            ASSERT_TRUE(Type(host, tag, typed)) << typed;
            EXPECT_EQ(Calls(), calls) << typed;
            EXPECT_EQ(See(host, tag).text, placeholder) << typed;
        }
    }
};

} // namespace

// Every button of the services bar asks the server for what it stands for, once per click; the
// blocking button's handler (the button never shows) asks nothing. The server hears the requests
// that open a window with the asking client's display cookie, 1 for the only client.
TEST_F(kiRoOLAddinServicesHostTest, EachClickReachesTheServerAsItsButtonSays)
{
    COutlookHost &host = Start();
    const std::pair<const char *, const char *> clicks[] = {
        {"kiRo Services: OPTIONS", "RequestOptionDialog"},
        {"kiRo Services: SERVICES", "RequestServicesDialog"},
        {"kiRo Services: CFA", "ToggleService 0"},
        {"kiRo Services: CFB", "ToggleService 1"},
        {"kiRo Services: CFNA", "ToggleService 2"},
        {"kiRo Services: DND", "ToggleService 3"},
        {"kiRo Services: REMOTE OFFICE", "ToggleService 5"},
        {"kiRo Services: CLIDB", "ToggleService 6"}, // the simultaneous-ring button's tag
        {"kiRo Services: CALL HISTORY", "RequestCallHistory 1"},
        {"kiRo Services: SPEED DIAL", "RequestSpeedDials 1"},
        {"kiRo Services: PERSONAL DIR", "RequestPersonalDirectory 1"},
        {"kiRo Services: GROUP DIR", "RequestGroupDirectory 1"},
    };
    for (const auto &[tag, call] : clicks) {
        m_control.ClearCalls();
        ASSERT_TRUE(Click(host, tag)) << tag << " is shown and enabled once logged in";
        EXPECT_EQ(Calls(), std::vector<std::string>{call}) << tag;
    }

    Enable(host, "kiRo Services: SR");
    m_control.ClearCalls();
    ASSERT_TRUE(Click(host, "kiRo Services: SR"));
    EXPECT_EQ(Occurrences(Log(), Entry("OnCLIDBButtonClick", "End")), 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// The phone-number box dials what was typed, as typed, cut to 255 UTF-16 units without splitting a
// character; its placeholder and an empty text dial nothing; the box shows its placeholder after
// every change.
TEST_F(kiRoOLAddinServicesHostTest, ThePhoneBoxDialsTheTypedTextAndShowsDialNumberAgain)
{
    COutlookHost &host = Start();
    Enable(host, kPhoneTag);
    const std::string digits300(300, '7');
    const std::string smile = "\xF0\x9F\x98\x80"; // two UTF-16 units
    const STypedCase cases[] = {
        {"Dial Number", {}},
        {"dial number", {"DialNumber dial number"}},
        {"555 1234", {"DialNumber 555 1234"}},
        {" 555 ", {"DialNumber  555 "}},
        {digits300, {"DialNumber " + digits300.substr(0, 255)}},
        {std::string(254, '1') + smile, {"DialNumber " + std::string(254, '1')}},
        {"", {}},
    };
    ExpectTyped(host, kPhoneTag, cases, "Dial Number");
}

// The search box searches for the trimmed text; blanks or its placeholder start no search; it
// shows "Search" after every change. (The search carries the client's display cookie, 1.)
TEST_F(kiRoOLAddinServicesHostTest, TheSearchBoxSearchesTheTrimmedTextAndShowsSearchAgain)
{
    COutlookHost &host = Start();
    ASSERT_TRUE(See(host, kSearchTag).enabled) << "session and services logged in";
    const std::string long300(300, 'a');
    const STypedCase cases[] = {
        {"   ", {}},
        {" ann ", {"RequestSearch ann|1"}},
        {"\tbob smith\t", {"RequestSearch bob smith|1"}},
        {" Search ", {}},
        {"search", {"RequestSearch search|1"}},
        {"  " + long300, {"RequestSearch " + long300.substr(0, 255) + "|1"}},
    };
    ExpectTyped(host, kSearchTag, cases, "Search");
}

// A Dial Contact button dials the number of its tag without the letter of its kind; an empty tag,
// a letter alone or a tag over 64 characters dials nothing.
TEST_F(kiRoOLAddinServicesHostTest, ADialContactButtonDialsItsTagWithoutTheKindsLetter)
{
    COutlookHost &host = Start();
    const std::string tag64 = "M" + std::string(63, '5');
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"M5551234", {"DialNumber 5551234"}},
        {"B0201234", {"DialNumber 0201234"}},
        {"H77", {"DialNumber 77"}},
        {"5551234", {"DialNumber 5551234"}},
        {tag64, {"DialNumber " + tag64.substr(1)}},
        {tag64 + "5", {}},
        {"M", {}},
        {"", {}},
    };
    for (const auto &[tag, calls] : cases) {
        SetBusinessTag(host, tag);
        m_control.ClearCalls();
        ASSERT_TRUE(host.ClickControl(false, 1, kCallControlBar, "Business")) << tag;
        EXPECT_EQ(Calls(), calls) << tag;
    }
}

// A pick in the profile drop-down sends the profile of the text; a text that matches none of the
// five sends 0. The server's profile event selects its profile and disables the drop-down for a
// disabled service.
TEST_F(kiRoOLAddinServicesHostTest, TheProfileDropDownFollowsPicksAndTheServersProfile)
{
    COutlookHost &host = Start();
    OnTag(host, kTarvexTag, [](CommandBarControl *control) {
        CComQIPtr<_CommandBarComboBox>{control}->AddItem("Tarvex - Elsewhere");
    });
    const std::pair<const char *, const char *> picks[] = {
        {"Tarvex - Busy", "ChangeTarvexProfile 3"},
        {"Tarvex - None", "ChangeTarvexProfile 0"},
        {"Tarvex - Unavailable", "ChangeTarvexProfile 4"},
        {"Tarvex - Elsewhere", "ChangeTarvexProfile 0"},
    };
    for (const auto &[item, call] : picks) {
        m_control.ClearCalls();
        ASSERT_TRUE(Pick(host, kTarvexTag, item)) << item;
        EXPECT_EQ(Calls(), std::vector<std::string>{call}) << item;
    }

    FireAndWait("OnTarvexConfigChanged 0|2", "OnTarvexConfigChanged");
    SSeen seen = See(host, kTarvexTag);
    EXPECT_EQ(seen.text, "Tarvex - Out of Office");
    EXPECT_FALSE(seen.enabled);
    FireAndWait("OnTarvexConfigChanged 1|4", "OnTarvexConfigChanged");
    seen = See(host, kTarvexTag);
    EXPECT_EQ(seen.text, "Tarvex - Unavailable");
    EXPECT_TRUE(seen.enabled);
}

// Each service's button follows its configuration: pressed while active, enabled while the user is
// logged in and the service is not disabled; the call history button only by its enabling; speed
// dial only while its feature shows.
TEST_F(kiRoOLAddinServicesHostTest, EachServicesButtonFollowsItsConfigurationAndTheSession)
{
    COutlookHost &host = Start("");
    const std::pair<int, const char *> toggles[] = {
        {0, "kiRo Services: CFA"}, {1, "kiRo Services: CFB"},           {2, "kiRo Services: CFNA"},
        {3, "kiRo Services: DND"}, {5, "kiRo Services: REMOTE OFFICE"}, {6, "kiRo Services: CLIDB"}};
    for (const int session : {0, 2}) {
        // The server's whole state reports the session too; a new state also handles the full
        // update it asks for.
        ASSERT_EQ(m_control.Script("session " + std::to_string(session)), "");
        FireAndWait("OnSessionStateChanged " + std::to_string(session), "OnSessionStateChanged3", session == 0 ? 1 : 2);
        for (const auto &[service, tag] : toggles)
            for (const int state : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << "session " << session << ", service " << service << ", state "
                                                << state);
                FireAndWait("OnServiceConfigChanged " + std::to_string(service) + "|" + std::to_string(state),
                            "OnServiceConfigChanged");
                const SSeen seen = See(host, tag);
                EXPECT_EQ(seen.state, state == 1 ? msoButtonDown : msoButtonUp);
                EXPECT_EQ(seen.enabled, session == 2 && state != 0);
            }

        // The call history button's state is the user's; only its enabling follows.
        OnTag(host, "kiRo Services: CALL HISTORY",
              [](CommandBarControl *control) { CComQIPtr<_CommandBarButton>{control}->PutState(msoButtonDown); });
        for (const int state : {1, 0, 2}) {
            FireAndWait("OnServiceConfigChanged 7|" + std::to_string(state), "OnServiceConfigChanged");
            const SSeen seen = See(host, "kiRo Services: CALL HISTORY");
            EXPECT_EQ(seen.state, msoButtonDown);
            EXPECT_EQ(seen.enabled, session == 2 && state != 0) << session << " " << state;
        }
        FireAndWait("OnServiceConfigChanged 11|2", "OnServiceConfigChanged");
        EXPECT_EQ(See(host, "kiRo Services: SPEED DIAL").enabled, session == 2);
    }

    // Speed dial hidden: its event changes nothing.
    ASSERT_EQ(m_control.Script("feature 57|0"), "");
    FireAndWait("OnServiceConfigChanged 11|0", "OnServiceConfigChanged");
    EXPECT_TRUE(See(host, "kiRo Services: SPEED DIAL").enabled);
}

// While logged out, "Call forwarding always" active shows pressed but cannot be clicked.
TEST_F(kiRoOLAddinServicesHostTest, ForwardingActiveWhileLoggedOutIsPressedAndDisabled)
{
    COutlookHost &host = Start("service 0|1\n");
    const SSeen seen = See(host, "kiRo Services: CFA");
    EXPECT_EQ(seen.state, msoButtonDown);
    EXPECT_FALSE(seen.enabled);
    EXPECT_FALSE(Click(host, "kiRo Services: CFA"));
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// The services state enables the services button, and with the session the search box and the
// directory and speed dial buttons.
TEST_F(kiRoOLAddinServicesHostTest, TheServicesStateEnablesTheServicesButtonAndWithTheSessionTheDirectories)
{
    COutlookHost &host = Start("");
    const char *const both[] = {kSearchTag, "kiRo Services: SPEED DIAL", "kiRo Services: PERSONAL DIR",
                                "kiRo Services: GROUP DIR"};
    struct SCase {
        int session, services;
    };
    int session = 0;
    for (const SCase c : {SCase{0, 2}, SCase{2, 2}, SCase{2, 0}, SCase{2, 5}}) {
        SCOPED_TRACE(testing::Message() << "session " << c.session << ", services " << c.services);
        // The server's whole state reports the session too; a new state also handles the full
        // update it asks for.
        ASSERT_EQ(m_control.Script("session " + std::to_string(c.session)), "");
        FireAndWait("OnSessionStateChanged " + std::to_string(c.session), "OnSessionStateChanged3",
                    c.session == session ? 1 : 2);
        session = c.session;
        FireAndWait("OnServiceStateChanged " + std::to_string(c.services), "OnServiceStateChanged");
        EXPECT_EQ(See(host, "kiRo Services: SERVICES").enabled, c.services == 2);
        for (const char *tag : both)
            EXPECT_EQ(See(host, tag).enabled, c.session == 2 && c.services == 2) << tag;
    }
}

// The options and services buttons show their dialogs open.
TEST_F(kiRoOLAddinServicesHostTest, TheOptionsAndServicesButtonsFollowTheirDialogs)
{
    COutlookHost &host = Start();
    const std::pair<const char *, const char *> dialogs[] = {{"OnOptionsDialogVisible", "kiRo Services: OPTIONS"},
                                                             {"OnServicesDialogVisible", "kiRo Services: SERVICES"}};
    for (const auto &[event, tag] : dialogs)
        for (const bool visible : {true, false, true}) {
            FireAndWait(std::string(event) + (visible ? " true" : " false"), event);
            EXPECT_EQ(See(host, tag).state, visible ? msoButtonDown : msoButtonUp) << event << " " << visible;
        }
}

// The login button's tooltip: with the user's name or without, logged in or not; in another
// language the server's text, and the add-in's own where the server has none (no language library
// for the language, or no language set).
TEST_F(kiRoOLAddinServicesHostTest, TheLoginButtonsTooltipNamesTheUserAndTheSession)
{
    struct SCase {
        const char *language;
        const char *script;
        const char *tooltip;
        const char *step; // with a name 3, without one 4
    };
    for (const SCase &c : {SCase{"en_US", "user ann\n", "Log in as: ann", "3"}, SCase{"en_US", "", "Log in", "4"},
                           SCase{"en_US", "user ann\nsession 2\n", "Logged in as: ann", "3"},
                           SCase{"en_US", "session 2\n", "Logged in", "4"},
                           SCase{"de_DE", "user ann\nsession 2\nstring 10071|Angemeldet als: \n",
                                 "Angemeldet als: ann", "3"},
                           SCase{"de_DE", "user ann\nsession 2\n", "Logged in as: ann", "3"},
                           SCase{"", "user ann\n", "Log in as: ann", "3"}}) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.script);
        testing_support::SeedRegistry(std::string("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                                  "\"langExt\"=\"") +
                                      c.language + "\"\n");
        COutlookHost &host = Start(c.script);
        EXPECT_EQ(See(host, kLoginTag).tooltip, c.tooltip);
        const std::string log = Log();
        std::size_t at = 0;
        for (const char *step : {"1", "2.2", c.step, "5", "6"}) {
            at = log.find(Entry("SetLogButtonTooltip", step), at);
            EXPECT_NE(at, std::string::npos) << "step " << step;
        }
        EndOutlookAndServer();
    }
}

// The history events refill their boxes in order and show the placeholder; a box that refuses an
// entry keeps the entries before it; an empty list empties the box.
TEST_F(kiRoOLAddinServicesHostTest, HistoryEventsRefillTheBoxesAndAFailingAdditionStopsThere)
{
    COutlookHost &host = Start();
    std::string many = "[";
    for (int entry = 0; entry < 200; ++entry)
        many += (entry ? "," : "") + std::to_string(entry);
    many += "]";
    std::vector<std::string> manyItems;
    for (int entry = 0; entry < 200; ++entry)
        manyItems.push_back(std::to_string(entry));
    struct SCase {
        const char *event;
        const char *tag;
        const char *placeholder;
    };
    for (const SCase &c : {SCase{"OnRefreshSearchMRU", kSearchTag, "Search"},
                           SCase{"OnRefreshDialMRU", kPhoneTag, "Dial Number"}}) {
        SCOPED_TRACE(c.event);
        const std::string event = c.event;
        FireAndWait(event + " [ann,bob,cy]", event);
        EXPECT_EQ(ListOf(host, c.tag), (std::vector<std::string>{"ann", "bob", "cy"}));
        EXPECT_EQ(See(host, c.tag).text, c.placeholder);
        FireAndWait(event + " " + many, event);
        EXPECT_EQ(ListOf(host, c.tag), manyItems);
        FireAndWait(event + " []", event);
        EXPECT_EQ(ListOf(host, c.tag), std::vector<std::string>{});
        EXPECT_EQ(See(host, c.tag).text, c.placeholder);
    }

    outlook_host::Files().SetSwitches({kVersion14, "fail AddItem"});
    FireAndWait("OnRefreshDialMRU [first,second]", "OnRefreshDialMRU");
    EXPECT_EQ(Occurrences(Log(), Entry("OnRefreshDialMRU", "The box refused a history entry")), 1);
    EXPECT_EQ(CountOf(Records(), "AddItem first"), 1);
    EXPECT_EQ(CountOf(Records(), "AddItem second"), 0) << "the fill stopped at the first refusal";
    EXPECT_EQ(See(host, kPhoneTag).text, "Dial Number");
}

// The Anywhere pop-up lists the server's locations, active ones pressed, and "Configure..." last; a
// location's click toggles it by the number before the first blank and flips its state;
// "Configure..." asks for the Anywhere settings.
TEST_F(kiRoOLAddinServicesHostTest, AnywhereListsTheLocationsAndEachItemsClickReachesItsHandler)
{
    COutlookHost &host = Start(std::string(kLoggedIn) +
                               "location 100|Home|1\nlocation 200|Office desk|0\nlocation 300|Car|1\n");
    EXPECT_EQ(AnywhereItems(host),
              (std::vector<SItem>{{"100 Home", -1}, {"200 Office desk", 0}, {"300 Car", -1}, {"Configure...", 0}}));
    EXPECT_TRUE(See(host, kAnywhereTag).enabled);

    const std::pair<const char *, const char *> clicks[] = {{"200 Office desk", "ToggleAnywhereLocation 200"},
                                                            {"100 Home", "ToggleAnywhereLocation 100"},
                                                            {"Configure...", "ToggleService 12"}};
    for (const auto &[caption, call] : clicks) {
        m_control.ClearCalls();
        ASSERT_TRUE(host.ClickControl(false, 1, kServicesBar, caption)) << caption;
        EXPECT_EQ(Calls(), std::vector<std::string>{call}) << caption;
    }
    EXPECT_EQ(AnywhereItems(host),
              (std::vector<SItem>{{"100 Home", 0}, {"200 Office desk", -1}, {"300 Car", -1}, {"Configure...", 0}}));
    EXPECT_EQ(Occurrences(Log(), Entry("OnAnywhereItemClick", "End")), 3) << "one handler per click";

    // A caption without a blank names no location.
    OnTag(host, kAnywhereTag, [](CommandBarControl *control) {
        CComQIPtr<CommandBarPopup>{control}->GetControls()->GetItem(3)->PutCaption("300");
    });
    m_control.ClearCalls();
    ASSERT_TRUE(host.ClickControl(false, 1, kServicesBar, "300"));
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    EXPECT_EQ(AnywhereItems(host)[2], (SItem{"300", -1}));
}

// What the server lists decides the pop-up: twelve locations give nine and "Configure..." (the
// three left out are logged); a failing list gives "Configure..." alone; odd descriptions are
// shown as they are; logged out the pop-up is empty; with the feature hidden nothing changes.
TEST_F(kiRoOLAddinServicesHostTest, AnywhereKeepsItsTenSlotsAndFollowsTheServersList)
{
    std::string twelve;
    std::vector<SItem> nine;
    for (int location = 1; location <= 12; ++location) {
        twelve += "location " + std::to_string(location) + "|Place|0\n";
        if (location <= 9)
            nine.push_back({std::to_string(location) + " Place", 0});
    }
    nine.push_back({"Configure...", 0});
    const std::string long500(500, 'd');
    struct SCase {
        const char *name;
        std::string script;
        std::vector<SItem> items;
        long leftOutLogged;
    };
    const SCase cases[] = {
        {"twelve", twelve, nine, 1},
        {"a failing list", "location 1|Home|1\nanswer GetAnywhereLocations|0x80004005\n", {{"Configure...", 0}}, 0},
        {"none", "", {{"Configure...", 0}}, 0},
        {"odd descriptions", "location 1||1\nlocation 2|" + long500 + "|0\nlocation 3|\xC3\xA9t\xC3\xA9|2\n",
         {{"1 ", -1}, {"2 " + long500, 0}, {"3 \xC3\xA9t\xC3\xA9", 0}, {"Configure...", 0}}, 0},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        COutlookHost &host = Start(kLoggedIn + c.script);
        EXPECT_EQ(AnywhereItems(host), c.items);
        // Built at each of the two full updates of the connection: the add-in's own, and the one
        // its new logged-in state asks for.
        EXPECT_EQ(Occurrences(Log(), Entry("BuildAnywhereMenu", "3 Anywhere locations left out of the menu")),
                  2 * c.leftOutLogged);
        EndOutlookAndServer();
    }

    COutlookHost &host = Start(std::string(kLoggedIn) + "location 1|Home|1\n");
    ASSERT_EQ(AnywhereItems(host).size(), 2u);
    // Logged out, as the server's whole state (which the new state asks for) says too.
    ASSERT_EQ(m_control.Script("feature 78|0\nsession 0\n"), "");
    FireAndWait("OnSessionStateChanged 0", "OnSessionStateChanged3", 2);
    FireAndWait("OnServiceConfigChanged 12|1", "OnServiceConfigChanged");
    EXPECT_EQ(AnywhereItems(host).size(), 2u) << "the feature hidden: nothing changes";
    ASSERT_EQ(m_control.Script("feature 78|1\n"), "");
    m_control.ClearCalls();
    FireAndWait("OnServiceConfigChanged 12|1", "OnServiceConfigChanged");
    EXPECT_EQ(AnywhereItems(host), std::vector<SItem>{}) << "logged out";
    EXPECT_FALSE(See(host, kAnywhereTag).enabled);
    EXPECT_EQ(CountOf(Calls(), "GetAnywhereLocations"), 0);
}

// An Anywhere change that arrives while the server is asked for the locations is built after the
// build under way: one consistent menu, each item with one handler.
TEST_F(kiRoOLAddinServicesHostTest, AnAnywhereChangeDuringTheBuildLeavesOneConsistentMenu)
{
    COutlookHost &host = Start(std::string(kLoggedIn) + "location 100|Home|1\nlocation 200|Office|0\n");
    ASSERT_EQ(m_control.Script("during GetAnywhereLocations|OnServiceConfigChanged 12|1\n"), "");
    FireAndWait("OnServiceConfigChanged 12|1", "OnServiceConfigChanged", 2);
    EXPECT_EQ(AnywhereItems(host), (std::vector<SItem>{{"100 Home", -1}, {"200 Office", 0}, {"Configure...", 0}}));
    EXPECT_EQ(CountOf(Calls(), "GetAnywhereLocations"), 2) << "the change was built after the first build";

    m_control.ClearCalls();
    ASSERT_TRUE(host.ClickControl(false, 1, kServicesBar, "Configure..."));
    EXPECT_EQ(Calls(), std::vector<std::string>{"ToggleService 12"});
}

} // namespace addin_host_test::services
