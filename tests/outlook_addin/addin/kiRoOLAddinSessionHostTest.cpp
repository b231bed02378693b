// The explorer side of the add-in in the Outlook stand-in, with qx-fake-sp as the server: the
// session state on both bars, the login button, pages shown through the web view of the
// "Telephony Toolbar" folder, the refresh timer's focus move, and the explorer's Close and
// Deactivate.
#include "tests/outlook_addin/addin/AddinHostFixture.h"
#include "tests/outlook_addin/addin/BarControls.h"

#include "hosts/outlook/OutlookExplorer.h"

#include "platform/com/ComBSTR.h"
#include "platform/ui/Focus.h"
#include "platform/ui/PostedMessageRecorder.h"

#include <optional>

namespace addin_host_test::session {
namespace {

using outlook_host::COutlookExplorer;
using outlook_host::COutlookFolder;

constexpr const char *kServicesBar = "Telephony Toolbar Services";
constexpr const char *kCallControlBar = "Telephony Toolbar Call Control ";
constexpr const char *kVersion14 = "version=14.0.4760.1000";
constexpr const char *kVersion9 = "version=9.0.0.2711";
constexpr const char *kLoginTag = "kiRo Services: LOGIN";
constexpr const char *kPhoneTag = "kiRo Call Control : PHONE NUM";
constexpr const char *kCallHistoryTag = "kiRo Services: CALL HISTORY";
constexpr const char *kHTMLFolder = "Telephony Toolbar";
// The server answers the full update without firing anything: only the test's events act.
constexpr const char *kQuietFullUpdate = "answer RequestFullUpdate|0x80004005\n";
constexpr const char *kLinks = "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings\\Custom\\Links]\n";
constexpr const char *kHistory = "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\History";

// The records of the HTML view: folders shown, web view addresses and document addresses.
std::vector<std::string> Navigations(const std::vector<std::string> &records, std::size_t from)
{
    std::vector<std::string> shown;
    for (std::size_t at = from; at < records.size(); ++at)
        for (const char *prefix : {"CurrentFolder put ", "WebViewURL ", "document url "})
            if (records[at].rfind(prefix, 0) == 0)
                shown.push_back(records[at]);
    return shown;
}

std::optional<DWORD> HistoryValue(const char *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kHistory, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0, size = sizeof value;
    const LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::optional<DWORD>(value) : std::nullopt;
}

// As the other handlers do (the selection, the call-control bar): a control made usable, or not.
void Enable(COutlookHost &host, const std::string &tag, bool enabled = true)
{
    OnTag(host, tag, [&](CommandBarControl *control) {
        control->PutVisible(true);
        control->PutEnabled(enabled);
    });
}

class kiRoOLAddinSessionHostTest : public kiRoOLAddinHostTest {
protected:
    COutlookHost &Start(const std::vector<std::string> &switches, const std::string &script = "")
    {
        EXPECT_EQ(m_control.Script(script), "");
        ++m_runs;
        COutlookHost &host = StartOutlook(switches);
        EXPECT_TRUE(Eventually([] { return Occurrences(Log(), Entry("OnConnection3", "End")) == 1; }));
        return host;
    }

    int m_runs = 0;

    // The Dial Contact pop-up (the call-control bar's first control) as the user sees it, and as
    // the selection sets it.
    static bool DialContactEnabled(COutlookHost &host)
    {
        bool enabled = false;
        host.Run([&] { enabled = DialContact(host)->GetEnabled(); });
        return enabled;
    }
    static void SetDialContact(COutlookHost &host, bool enabled)
    {
        host.Run([&] { DialContact(host)->PutEnabled(enabled); });
    }
    static CComPtr<CommandBarControl> DialContact(COutlookHost &host)
    {
        CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
        CComQIPtr<CommandBars> bars(explorer->GetCommandBars());
        return bars->GetItem(_bstr_t(kCallControlBar))->GetControls()->GetItem(1);
    }
    static std::vector<std::string> ContactsSubfolders(COutlookHost &host)
    {
        std::vector<std::string> names;
        host.Run([&] {
            for (const auto &folder : host.Application().ContactsFolder().Children())
                names.push_back(folder->Name());
        });
        return names;
    }
    static std::size_t RecordCount() { return Records().size(); }
    // A page the server announces to this run's add-in: each run's proxy took the next display
    // cookie of the server.
    std::string ShowPage(const std::string &address) const
    {
        return "OnShowHTML " + address + "|" + std::to_string(m_runs);
    }
    // Waits until the add-in's timer has ticked `ticks` times in all and the tick's work is done.
    static void TickAndWait(COutlookHost &host, long ticks)
    {
        host.AdvanceClock(2000);
        ASSERT_TRUE(Eventually([&] { return Occurrences(Log(), Entry("TimerCallBack2", "Tick")) == ticks; }));
        host.Run([] {});
    }
};

} // namespace

// Each state sets the login button, the phone-number box, the Dial Contact pop-up, the login face
// and the call history button by its row (a blank: as it was, shown once with each control set
// on and once off beforehand); the services buttons and the search box follow the session with
// the services state (logged in, here). Logged in, the pop-up follows the explorer's selection:
// nothing is selected, so it is off.
TEST_F(kiRoOLAddinSessionHostTest, EachSessionStateSetsTheBarsByItsRow)
{
    COutlookHost &host = Start({kVersion14}, kQuietFullUpdate);
    FireAndWait("OnServiceStateChanged 2", "OnServiceStateChanged");
    enum EExpect { Off, On, Kept };
    struct SRow {
        int state;
        EExpect login, phone, dialContact;
        UINT face; // 0: kept
        EExpect callHistory;
    };
    const SRow rows[] = {
        {5, On, Off, Off, 153, Off},   {1, Off, Off, Off, 0, Off},     {0, On, Off, Off, 155, Off},
        {3, Off, Off, Off, 0, Off},    {2, On, On, Off, 129, Kept},   {4, Kept, Kept, Kept, 0, Kept},
    };
    const char *const services[] = {"kiRo Services: SERVICES", "kiRo Services: SPEED DIAL",
                                    "kiRo Services: PERSONAL DIR", "kiRo Services: GROUP DIR",
                                    "kiRo Services: SEARCH_CONTACTS"};
    for (const SRow &row : rows)
        for (const bool before : {true, false}) {
            SCOPED_TRACE(testing::Message() << "state " << row.state << ", controls " << (before ? "on" : "off"));
            // From another state (4 changes none of these controls), with the controls set.
            FireAndWait("OnSessionStateChanged " + std::to_string(row.state == 4 ? 5 : 4), "OnSessionStateChanged3");
            for (const char *tag : {kLoginTag, kPhoneTag, kCallHistoryTag})
                Enable(host, tag, before);
            SetDialContact(host, before);
            const SPixels faceBefore = See(host, kLoginTag).face;

            FireAndWait("OnSessionStateChanged " + std::to_string(row.state), "OnSessionStateChanged3");
            const auto expected = [&](EExpect expect) { return expect == Kept ? before : expect == On; };
            EXPECT_EQ(See(host, kLoginTag).enabled, expected(row.login));
            EXPECT_EQ(See(host, kPhoneTag).enabled, expected(row.phone));
            EXPECT_EQ(DialContactEnabled(host), expected(row.dialContact));
            EXPECT_EQ(See(host, kCallHistoryTag).enabled, expected(row.callHistory));
            EXPECT_TRUE(SamePixels(See(host, kLoginTag).face, row.face ? LibraryFace(row.face) : faceBefore));
            for (const char *tag : services)
                EXPECT_EQ(See(host, tag).enabled, row.state == 2) << tag;
        }
}

// A changed state asks for the server's whole state once: the same state reported again, during
// that full update or later, only marks the bars for a refresh.
TEST_F(kiRoOLAddinSessionHostTest, TheSameStateTwiceOnlyMarksTheRefreshAndAsksNoMoreFullUpdates)
{
    Start({kVersion14}, "session 2\nservices-state 2\n");
    EXPECT_EQ(CountOf(Calls(), "RequestFullUpdate"), 2) << "the connection's, then the one the logged-in state asked";

    m_control.ClearCalls();
    FireAndWait("OnSessionStateChanged 2", "OnSessionStateChanged3");
    EXPECT_EQ(CountOf(Calls(), "RequestFullUpdate"), 0);

    ASSERT_EQ(m_control.Script("session 1\nduring RequestFullUpdate|OnSessionStateChanged 1\n"), "");
    m_control.ClearCalls();
    // The event, the same state fired during the full update, and the full update's own.
    FireAndWait("OnSessionStateChanged 1", "OnSessionStateChanged3", 3);
    EXPECT_EQ(CountOf(Calls(), "RequestFullUpdate"), 1);
}

// The login button logs in from a logged-out state, shows the start page and logs out when logged
// in, and does nothing while a log-in or log-out is under way.
TEST_F(kiRoOLAddinSessionHostTest, TheLoginButtonActsByTheSessionState)
{
    COutlookHost &host = Start({kVersion14}, kQuietFullUpdate);
    struct SCase {
        int state;
        std::vector<std::string> calls;
        bool startPage;
    };
    const SCase cases[] = {{1, {}, false},        {3, {}, false},     {4, {}, false},
                           {5, {"Login"}, false}, {0, {"Login"}, false}, {2, {"Logout"}, true}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.state);
        FireAndWait("OnSessionStateChanged " + std::to_string(c.state), "OnSessionStateChanged3");
        Enable(host, kLoginTag);
        m_control.ClearCalls();
        const std::size_t from = RecordCount();
        ASSERT_TRUE(Click(host, kLoginTag));
        EXPECT_EQ(Calls(), c.calls);
        const std::vector<std::string> shown = Navigations(Records(), from);
        const std::string startPage = "/conf/Default.htm";
        EXPECT_EQ(shown.size() == 1 && shown[0].rfind("WebViewURL Telephony Toolbar /", 0) == 0 &&
                      shown[0].compare(shown[0].size() - startPage.size(), startPage.size(), startPage) == 0,
                  c.startPage)
            << testing::PrintToString(shown);
    }
}

// Pages go into the explorer through the HTML folder: before Outlook 10 only as the folder's home
// page; later through the explorer's document, the folder made current when the explorer shows
// none, with the installation's delay page first; a refused navigation is tried once more, and
// then the folder's home page is set. The web links open their addresses, "www" with a scheme.
TEST_F(kiRoOLAddinSessionHostTest, PagesShowThroughTheHTMLFolderByOutlooksVersion)
{
    struct SCase {
        const char *name;
        std::vector<std::string> switches;
        const char *delayInterval; // the registry's text of delayWebpageInterval
        const char *link;          // the link clicked, or null for a page the server shows
        std::vector<std::string> shown;
    };
    const std::string folder = "CurrentFolder put Telephony Toolbar";
    const std::string webView = "WebViewURL Telephony Toolbar ";
    const std::vector<SCase> cases{
        {"Outlook 9: the home page only", {kVersion9}, "dword:00000032", nullptr, {webView + "page.html", folder}},
        {"Outlook 14 on an ordinary view: the folder, the delay page, the page",
         {kVersion14},
         "dword:00000032",
         nullptr,
         {folder, "document url http://delay.example/", webView + "about:blank", "document url about:blank",
          webView + "page.html", "document url page.html"}},
        {"link 3 opens the fourth address, with a scheme",
         {kVersion14},
         "dword:00000000",
         "Four",
         {folder, webView + "http://WWW.example.org", "document url http://WWW.example.org"}},
        {"a refused navigation: once more, then the home page",
         {kVersion14, "fail put_url"},
         "dword:00000000",
         "Portal",
         {folder, webView + "http://portal.example/", "document url http://portal.example/ refused", folder,
          webView + "http://portal.example/", "document url http://portal.example/ refused",
          webView + "http://portal.example/", folder}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SeedRegistry(std::string(kLinks) +
                                      "\"webpageText1\"=\"Portal\"\n\"webpageURL1\"=\"http://portal.example/\"\n"
                                      "\"webpageText4\"=\"Four\"\n\"webpageURL4\"=\"WWW.example.org\"\n"
                                      "\"delayWebpageURL\"=\"http://delay.example/\"\n\"delayWebpageInterval\"=" +
                                      c.delayInterval + "\n");
        COutlookHost &host = Start(c.switches);
        const std::size_t from = RecordCount();
        if (c.link)
            ASSERT_TRUE(host.ClickControl(false, 1, kServicesBar, c.link));
        else
            FireAndWait(ShowPage("page.html"), "OnShowHTML");
        EXPECT_EQ(Navigations(Records(), from), c.shown);
        EndOutlook();
    }
}

// Unusable addresses and delay settings: an empty address shows nothing, a long or malformed one
// is handed on as it is; a delay of 0, -1 or a text that is no number shows no delay page and so
// waits for nothing.
TEST_F(kiRoOLAddinSessionHostTest, BadAddressesAndDelaysNeitherCrashNorWait)
{
    COutlookHost &host = Start({kVersion14});
    for (const char *interval : {"dword:00000000", "dword:ffffffff", "\"fifty\""}) {
        SCOPED_TRACE(interval);
        testing_support::SeedRegistry(std::string(kLinks) + "\"delayWebpageURL\"=\"http://delay.example/\"\n"
                                                            "\"delayWebpageInterval\"=" +
                                      interval + "\n");
        ASSERT_EQ(host.SwitchFolder(1, "Contacts"), S_OK) << "an ordinary view: the next page is a first use";
        const std::size_t from = RecordCount();
        FireAndWait(ShowPage("page.html"), "OnShowHTML");
        const std::vector<std::string> shown = Navigations(Records(), from);
        EXPECT_FALSE(Has(shown, "document url http://delay.example/"));
        EXPECT_TRUE(Has(shown, "document url page.html"));
    }
    const std::string longAddress(4000, 'a');
    for (const std::string &address : {std::string(), longAddress, std::string("http://[::1:80/%zz\"<>")}) {
        const std::size_t from = RecordCount();
        FireAndWait(ShowPage(address), "OnShowHTML");
        EXPECT_EQ(Has(Navigations(Records(), from), "document url " + address), !address.empty());
    }
    EXPECT_NE(Log().find(Entry("SetBrowserHtml0", "End")), std::string::npos) << "the empty address";
}

// The timer moves the focus only for a pending refresh; with an inspector in front, the explorer
// window takes the focus and the inspector's window then gets WM_SETFOCUS posted.
TEST_F(kiRoOLAddinSessionHostTest, TheTimerMovesTheFocusOnlyForAPendingRefresh)
{
    COutlookHost &host = Start({kVersion14});
    const auto focusMoves = [] { return Occurrences(Log(), Entry("SetFocusToUpdate", "End")); };
    TickAndWait(host, 1);
    EXPECT_EQ(focusMoves(), 1) << "the connection's full update marked a refresh";
    TickAndWait(host, 2);
    EXPECT_EQ(focusMoves(), 1) << "nothing pending";

    const int inspector = host.OpenMailInspector(outlook_host::EMailForm::PlainText);
    ASSERT_TRUE(host.Foreground(true, inspector));
    HWND inspectorWindow = nullptr, explorerWindow = nullptr;
    host.Run([&] {
        auto &application = static_cast<_Application &>(host.Application());
        CComQIPtr<IOleWindow>(application.ActiveInspector().p())->GetWindow(&inspectorWindow);
        CComQIPtr<IOleWindow>(application.ActiveExplorer().p())->GetWindow(&explorerWindow);
    });
    CPostedMessageRecorder posted(inspectorWindow);
    FireAndWait("OnSessionStateChanged 0", "OnSessionStateChanged3");
    TickAndWait(host, 3);
    EXPECT_EQ(focusMoves(), 2);
    EXPECT_EQ(GetThreadFocus(host.MainThreadId()), explorerWindow);
    ASSERT_TRUE(posted.WaitFor(WM_SETFOCUS, testing_support::PromptMs()));
    EXPECT_TRUE(Eventually([] { return Occurrences(Log(), Entry("InspectorActiveProc-1", "End")) == 1; }));
}

// Closing the explorer deletes the add-in's empty folder, but never a folder that holds contacts
// nor another folder, and takes the five explorer connections off the explorer that closes.
TEST_F(kiRoOLAddinSessionHostTest, ClosingTheExplorerDeletesOnlyTheEmptyFolderAndUnadvisesItsSinks)
{
    struct SFolder {
        const char *name;
        LONG items;
    };
    struct SCase {
        const char *name;
        std::vector<SFolder> userFolders; // in place of the add-in's folder, when any
        std::vector<std::string> after;
    };
    const std::vector<SCase> cases{
        {"the add-in's empty folder goes", {}, {}},
        {"a user's folder of the name holding a contact stays", {{kHTMLFolder, 1}}, {kHTMLFolder}},
        {"no folder of the name: every other stays", {{"Private", 2}, {"Other", 0}}, {"Private", "Other"}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        COutlookHost &host = Start({kVersion14});
        CComPtr<COutlookExplorer> explorer;
        host.Run([&] {
            explorer = host.Application().Explorers().List().front();
            COutlookFolder &contacts = host.Application().ContactsFolder();
            if (c.userFolders.empty())
                return;
            contacts.Children().clear();
            for (const SFolder &folder : c.userFolders)
                contacts.AddUserFolder(folder.name, folder.items);
        });
        EXPECT_EQ(ContactsSubfolders(host), c.userFolders.empty() ? std::vector<std::string>{kHTMLFolder}
                                                                     : std::vector<std::string>(c.after));
        std::size_t sinks = 0;
        host.Run([&] { sinks = explorer->SinkCount(); });
        EXPECT_EQ(sinks, 5u);
        // Another window in front: the connections still come off the one that closes.
        host.OpenExplorer();

        ASSERT_TRUE(host.CloseExplorer(1));
        EXPECT_EQ(ContactsSubfolders(host), c.after);
        host.Run([&] { sinks = explorer->SinkCount(); });
        EXPECT_EQ(sinks, 0u);
        EXPECT_NE(Log().find(Entry("OnExplorerClose1", "End")), std::string::npos);
        host.Run([&] { explorer.Release(); });
        EndOutlook();
    }
}

// The last explorer closing leaves no window in front: its connections come off all the same,
// and a page that comes later has nowhere to show.
TEST_F(kiRoOLAddinSessionHostTest, TheLastExplorerClosingUnadvisesItsSinksAndLaterPagesShowNowhere)
{
    COutlookHost &host = Start({kVersion14});
    CComPtr<COutlookExplorer> explorer;
    std::size_t sinks = 0;
    host.Run([&] { explorer = host.Application().Explorers().List().front(); });
    ASSERT_TRUE(host.CloseExplorer(1));
    host.Run([&] {
        sinks = explorer->SinkCount();
        explorer.Release();
    });
    EXPECT_EQ(sinks, 0u);
    EXPECT_EQ(ContactsSubfolders(host), std::vector<std::string>{});

    const std::size_t from = RecordCount();
    FireAndWait(ShowPage("page.html"), "OnShowHTML");
    EXPECT_EQ(Navigations(Records(), from), std::vector<std::string>{});
    EXPECT_EQ(Occurrences(Log(), Entry("SetBrowserHTML", "Error obtaining active explorer")), 2) << "both pages";
}

// Below version 10 the explorer's close first lets the closed contact windows' records go, as
// Outlook reports their closing no more; later versions report it themselves.
TEST_F(kiRoOLAddinSessionHostTest, BelowVersion10TheExplorersCloseFirstLetsClosedInspectorsGo)
{
    for (const auto &[version, runs] : {std::pair{kVersion9, 1L}, std::pair{kVersion14, 0L}}) {
        SCOPED_TRACE(version);
        COutlookHost &host = Start({version});
        const long before = Occurrences(Log(), Entry("OnInspectorClosed1", "End"));
        ASSERT_TRUE(host.CloseExplorer(1));
        EXPECT_EQ(Occurrences(Log(), Entry("OnInspectorClosed1", "End")) - before, runs);
        EndOutlook();
    }
}

// Deactivating an explorer stores both bars' geometry and visibility, wherever the bars are: here
// the call-control bar of that name is in a second explorer.
TEST_F(kiRoOLAddinSessionHostTest, DeactivatingStoresBothBarsGeometryAndVisibilityFromAnyExplorer)
{
    COutlookHost &host = Start({kVersion14});
    ASSERT_EQ(host.OpenExplorer(), 2);
    struct SGeometry {
        LONG left, top, width, height, position, row;
    };
    SGeometry services{}, callControl{};
    host.Run([&] {
        const auto &explorers = host.Application().Explorers().List();
        const auto barsOf = [](COutlookExplorer *explorer) {
            return CComQIPtr<CommandBars>(explorer->GetCommandBars().p());
        };
        CComPtr<CommandBar> servicesBar = barsOf(explorers[0])->GetItem(_bstr_t(kServicesBar));
        servicesBar->PutPosition(msoBarFloating);
        servicesBar->PutLeft(300);
        servicesBar->PutTop(200);
        CComBSTR moved("Moved away");
        barsOf(explorers[0])->GetItem(_bstr_t(kCallControlBar))->put_Name(moved);
        CComPtr<CommandBar> callControlBar = barsOf(explorers[1])->Add(kCallControlBar, msoBarBottom, true);
        callControlBar->PutVisible(false);
        using SRead = std::pair<CommandBar *, SGeometry *>;
        for (const auto &[bar, geometry] : {SRead{servicesBar.p(), &services}, SRead{callControlBar.p(), &callControl}})
            *geometry = {bar->GetLeft(), bar->GetTop(),      bar->GetWidth(),
                         bar->GetHeight(), bar->GetPosition(), bar->GetRowIndex()};
    });

    ASSERT_TRUE(host.DeactivateExplorer(1));
    const auto stored = [](const std::string &prefix, const SGeometry &geometry) {
        const std::pair<const char *, LONG> values[] = {{"Left", geometry.left},         {"Top", geometry.top},
                                                        {"Width", geometry.width},       {"Height", geometry.height},
                                                        {"Position", geometry.position}, {"RowIndex", geometry.row}};
        for (const auto &[name, value] : values)
            EXPECT_EQ(HistoryValue((prefix + name).c_str()),
                      value < 0 ? std::nullopt : std::optional<DWORD>(static_cast<DWORD>(value)))
                << prefix << name;
    };
    stored("olSToolbar", services);
    stored("olCCToolbar", callControl);
    EXPECT_EQ(HistoryValue("visibleOLSToolbar"), 0xFFFFFFFFu);
    EXPECT_EQ(HistoryValue("visibleOLCCToolbar"), 0u);
}

} // namespace addin_host_test::session
