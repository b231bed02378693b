// The automation object in one process: what each method asks of the controller, the cookies,
// the selection, the service states, and the events the notifications fire.

#include "tests/server_process/QXSPProxyFixture.h"
#include "tests/server_process/support/MethodCases.h"

#include "control/DirectoryPages.h"
#include "core/ApplicationDataModel.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/com/ComBSTR.h"
#include "platform/sync/Waitable.h"
#include "testing/support/RegistrySeed.h"
#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace qxsp_test {
namespace {

using Lines = std::vector<std::string>;

// Adds nothing to the fixture but the name the tests are grouped under. A test acts as a client by
// calling m_object, or as the controller by calling Toolbar(), and then checks the other side:
// m_controller.Records() for what reached the controller, Fired() for the events. Fired() pumps
// the thread first and returns every event since the start of the test, so tests look at its last
// entry or compare the whole list.
class QXSPProxyTest : public QXSPProxyFixture {};

TEST_F(QXSPProxyTest, EveryMethodReachesTheProviderWithItsConvertedArguments)
{
    EXPECT_EQ(CallEveryMethodThroughTheVtable(m_object), ExpectedAnswers());
    EXPECT_EQ(m_controller.Records(), ExpectedProviderRecords());
    // Without this the second round's records would follow the first's, and the comparison with a
    // single set would fail.
    m_controller.ClearRecords();
    EXPECT_EQ(CallEveryMethodByDispid(m_object), ExpectedAnswers());
    EXPECT_EQ(m_controller.Records(), ExpectedProviderRecords());
}

TEST_F(QXSPProxyTest, WithoutAControllerMethodsSucceedAndDoNothing)
{
    // Reads and Login answer S_OK without a controller, with empty results. Service changes and
    // call-log removals differ: they fail, as EachServiceChangeAndRemovalAnswersWhatHappenedToIt
    // shows.
    m_dialog.SetApplicationController(nullptr);
    CComPtr<CQXSPProxy> lonely(new CQXSPProxy);
    // A new object starts with one reference and the CComPtr adds its own; giving up the first
    // leaves the pointer as the sole owner.
    lonely->Release();
    BSTR name = nullptr;
    EXPECT_EQ(lonely->Login(), S_OK);
    EXPECT_EQ(lonely->GetUserName(&name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "");
    SysFreeString(name);
    SAFEARRAY *calls = nullptr;
    EXPECT_EQ(lonely->GetCurrentCalls(&calls), S_OK);
    // A client gets an empty array and not null, so it can read the bounds without a check.
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->rgsabound[0].cElements, 0u);
    SafeArrayDestroy(calls);
    LONG cookie = 0;
    EXPECT_EQ(lonely->GetHTMLDisplayCookie(&cookie), S_OK);
    EXPECT_TRUE(m_controller.Records().empty());
}

// A client may still hold the object when the application ends: once the main dialog has been
// destroyed and deleted, the object's calls succeed and reach nothing.
TEST_F(QXSPProxyTest, CallsAfterTheMainDialogHasGoneSucceedAndReachNothing)
{
    // A dialog of its own, because this one has to be deleted while the object lives on; m_dialog
    // is a member and lasts until the fixture goes.
    auto dialog = std::make_unique<CBareMainDialog>();
    ASSERT_TRUE(dialog->Create());
    dialog->SetApplicationController(&m_controller);
    CQX_Vst_Ent_SPApp::Instance().m_pMainDlg = dialog.get();
    // Created while the dialog still exists, unlike the object in the test before, so anything it
    // kept of the dialog would be stale by the time of the calls.
    CComPtr<CQXSPProxy> held(new CQXSPProxy);
    held->Release();
    // As the application's exit takes the dialog apart.
    dialog->DestroyWindow();
    dialog.reset();
    CQX_Vst_Ent_SPApp::Instance().m_pMainDlg = nullptr;
    m_controller.ClearRecords(); // the dialog's own detach

    // The answers are not compared; what counts is that the calls return and that no record
    // appears.
    CallEveryMethodThroughTheVtable(held);
    LONG cookie = 0;
    EXPECT_EQ(held->GetHTMLDisplayCookie(&cookie), S_OK);
    EXPECT_TRUE(m_controller.Records().empty());
    // Taking a cookie normally attaches the object to the controller; with the dialog gone there
    // is none to attach to.
    EXPECT_EQ(m_controller.Attached(), nullptr);
}

TEST_F(QXSPProxyTest, CookiesCountFromOneAndTheFirstAttachesTheObject)
{
    EXPECT_EQ(m_controller.Attached(), nullptr);
    LONG first = 0, second = 0;
    m_object->GetHTMLDisplayCookie(&first);
    // The controller holds the object as an IToolbarController, so the object is converted to that
    // base before the addresses are compared.
    EXPECT_EQ(m_controller.Attached(), static_cast<IToolbarController *>(m_object.p()));
    // The second cookie only counts on; the attachment made by the first stays.
    m_object->GetHTMLDisplayCookie(&second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST_F(QXSPProxyTest, FeatureAvailabilityAndServiceToggles)
{
    struct SCase {
        LONG feature;
        ESPFeatureState expected;
    };
    // The edges of the valid range: 0 and 79 are enabled, while 80 and -1 lie just outside and are
    // hidden, still with S_OK.
    for (const SCase &c : {SCase{0, keSPFSEnabled}, SCase{79, keSPFSEnabled}, SCase{80, keSPFSHidden},
                           SCase{-1, keSPFSHidden}}) {
        // Starts as a value that no case expects, so a call that left it unwritten would show.
        ESPFeatureState state = keSPFSDisabled;
        EXPECT_EQ(m_object->GetFeatureAvailability(static_cast<ESPFeatureAvailability>(c.feature), &state),
                  S_OK);
        EXPECT_EQ(state, c.expected) << c.feature;
    }
    // The services that can be toggled, each with the one request it makes of the controller.
    // Others are refused with E_INVALIDARG, which a later test covers.
    const std::vector<std::pair<ESPModifyServices, std::string>> toggles = {
        {keSPMSCFB, "ToggleCFB"},
        {keSPMSCFNA, "ToggleCFNA"},
        {keSPMSDND, "ToggleDND"},
        {keSPMSCLIBD, "ToggleCLIDBlocking"},
        {keSPMSRemoteOffice, "ToggleRemoteOffice"},
        {keSPMSSimRing, "ToggleSimRing"},
        {keSPMSAnywhere, "ToggleAnywhere"},
    };
    Lines expected;
    for (const auto &[service, record] : toggles) {
        EXPECT_EQ(m_object->ToggleService(service), S_OK) << record;
        expected.push_back(record);
    }
    EXPECT_EQ(m_controller.Records(), expected);
}

TEST_F(QXSPProxyTest, SelectionIsSharedAndANullSelectionReadsEmpty)
{
    BSTR id = Utf8ToBstr("call-9"), read = nullptr;
    m_object->LinesBoxSetSel(id);
    // Freed before the selection is read back, so the object must have kept a copy of its own.
    SysFreeString(id);
    m_object->LinesBoxGetSel(&read);
    EXPECT_EQ(BstrToUtf8(read), "call-9");
    SysFreeString(read);
    m_object->LinesBoxSetSel(nullptr);
    read = nullptr;
    m_object->LinesBoxGetSel(&read);
    // Clearing with null reads back as an allocated string of length 0, not as a null pointer.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(SysStringLen(read), 0u);
    SysFreeString(read);
    // Both settings fire the event; the clearing one carries an empty id, which leaves the space
    // at the end of its line.
    EXPECT_EQ(Fired(), (Lines{"OnLinesBoxSelectionChange call-9", "OnLinesBoxSelectionChange "}));
}

TEST_F(QXSPProxyTest, AddedCallIsSelectedWhenNoneIsAndTheLastRemovalClearsTheSelection)
{
    BSTR name = Utf8ToBstr("Ann");
    // Nothing is selected yet, so this call becomes the selection; the next one finds call-1
    // selected and changes nothing.
    Toolbar()->TelephonyAddCall("call-1", 1, name, "555", 0);
    Toolbar()->TelephonyAddCall("call-2", 1, name, "556", 1);
    SysFreeString(name);
    // Not the last call, so the selection is left alone and still reads call-1 after that call's
    // removal.
    Toolbar()->TelephonyRemoveCall("call-1", false);
    BSTR selected = nullptr;
    m_object->LinesBoxGetSel(&selected);
    EXPECT_EQ(BstrToUtf8(selected), "call-1");
    SysFreeString(selected);
    // The flag for the last call is what clears the selection.
    Toolbar()->TelephonyRemoveCall("call-2", true);
    selected = nullptr;
    m_object->LinesBoxGetSel(&selected);
    EXPECT_EQ(BstrToUtf8(selected), "");
    SysFreeString(selected);
    // Only the automatic selection of call-1 announces a change; the clearing at the last removal
    // is silent, so four notifications give five events.
    EXPECT_EQ(Fired(), (Lines{"TelephonyAddCall call-1|1|Ann|555|0", "OnLinesBoxSelectionChange call-1",
                              "TelephonyAddCall call-2|1|Ann|556|1", "TelephonyRemoveCall call-1",
                              "TelephonyRemoveCall call-2"}));
}

TEST_F(QXSPProxyTest, NamesAndNumbersReachTheClientsCutTo50UnitsWithoutSplittingACharacter)
{
    struct SCase {
        std::u16string name;
        std::u16string expected;
    };
    const std::u16string fifty(50, u'n');
    const std::u16string clef = u"\U0001D11E"; // two UTF-16 units
    // The limit counts UTF-16 units, but the cut falls between characters. 49 letters and the clef
    // make 51 units, so the clef goes whole and 49 remain; 48 and the clef make exactly 50 and
    // stay, and only the x is lost. The accented e takes two units and behaves the same way. The
    // flag takes four: 48 + 4 = 52, and a cut at 50 would leave half of it, so 48 remain.
    const std::vector<SCase> cases = {
        {fifty, fifty},
        {fifty + u"x", fifty},
        {std::u16string(60, u'n'), fifty},
        {std::u16string(49, u'n') + clef, std::u16string(49, u'n')},
        {std::u16string(48, u'n') + clef + u"x", std::u16string(48, u'n') + clef},
        // A letter with its accent, and a flag (two characters outside the basic plane), are one
        // character each to the reader.
        {std::u16string(49, u'n') + u"e\u0301", std::u16string(49, u'n')},
        {std::u16string(48, u'n') + u"e\u0301x", std::u16string(48, u'n') + u"e\u0301"},
        {std::u16string(48, u'n') + u"\U0001F1EB\U0001F1F7", std::u16string(48, u'n')},
    };
    for (const SCase &c : cases) {
        BSTR name = Utf16ToBstr(c.name);
        // The same text goes in as the name and, in UTF-8, as the number, so the event must show
        // the same cut in both fields.
        Toolbar()->TelephonyUpdateCall("id", 2, name, Utf16ToUtf8(c.name));
        SysFreeString(name);
        const std::string cut = Utf16ToUtf8(c.expected);
        EXPECT_EQ(Fired().back(), "TelephonyUpdateCall id|2|" + cut + "|" + cut);
    }
}

TEST_F(QXSPProxyTest, ControlBitsBecomeThreeFlags)
{
    // Bits 2 and 4 together set the first two flags and 8 sets the third: 14 is 2 + 4 + 8 and sets
    // all three. Bit 1 sets none of them.
    const std::vector<std::pair<DWORD, std::string>> cases = {
        {6, "TelephonyCallControlInfo c|true|true|false"},
        {1, "TelephonyCallControlInfo c|false|false|false"},
        {14, "TelephonyCallControlInfo c|true|true|true"},
        {8, "TelephonyCallControlInfo c|false|false|true"},
    };
    for (const auto &[bits, expected] : cases) {
        Toolbar()->TelephonyCallControlInfo("c", bits);
        // Earlier events stay in the list, so the newest is the one to compare.
        EXPECT_EQ(Fired().back(), expected);
    }
}

TEST_F(QXSPProxyTest, ServiceChangesTranslateTheControllersIdsAndStates)
{
    // Each case gives the controller's service id and state, then the event with the client's
    // numbering. Ids are mapped one by one and follow no formula: 2 becomes 0, 8 becomes 12, 12
    // becomes 7. States 1 and 2 pass unchanged, and both 0 and 3 arrive as 0.
    const std::vector<std::tuple<int, int, std::string>> cases = {
        {12, 3, "OnServiceConfigChanged 7|0"}, {2, 1, "OnServiceConfigChanged 0|1"},
        {3, 2, "OnServiceConfigChanged 1|2"},  {4, 0, "OnServiceConfigChanged 2|0"},
        {5, 1, "OnServiceConfigChanged 3|1"},  {6, 1, "OnServiceConfigChanged 5|1"},
        {7, 1, "OnServiceConfigChanged 13|1"}, {8, 2, "OnServiceConfigChanged 12|2"},
        {15, 1, "OnServiceConfigChanged 4|1"}, {16, 1, "OnServiceConfigChanged 6|1"},
    };
    for (const auto &[id, state, expected] : cases) {
        Toolbar()->ServiceConfigChanged(id, state);
        EXPECT_EQ(Fired().back(), expected);
    }
    // Counted after a pump, so nothing from the cases above is still queued and the size can
    // change only through the ids below.
    const std::size_t before = Fired().size();
    // None of these ids is in the table above; they must be dropped without an event and not
    // passed on as some other service.
    for (int unknown : {0, 1, 9, 13, 17})
        Toolbar()->ServiceConfigChanged(unknown, 1);
    EXPECT_EQ(Fired().size(), before);
}

TEST_F(QXSPProxyTest, AllServicesChangedFiresThirteenServicesThenTheExpressProfile)
{
    CServiceConfig config;
    config.GetCFAConfig().SetState('E');
    config.GetCFAConfig().SetActive(true);
    config.GetDNDConfig().SetState('E');
    config.GetTelephonyConfig().SetCallLogsEnabled(true);
    // Both lists have to be disabled for the service to read as such: with only the first one off,
    // speed dial still counts as active, as ServiceStatesFollowTheConfiguration shows.
    config.GetSpeedDialConfig().SetFirstState('D');
    config.GetSpeedDialConfig().SetSecondState('D');
    config.GetTPXConfig().SetState('E');
    config.GetTPXConfig().SetSelectedProfile(3);
    Toolbar()->AllServicesChanged(&config);
    // One event for each service from 0 to 12, in order, whether or not it was set above. Call
    // forwarding is enabled and active and gives 0|1, do-not-disturb is enabled only and gives
    // 3|2, and the call logs give 7|1. The selected profile 3 has an event of its own at the end.
    EXPECT_EQ(Fired(), (Lines{
                           "OnServiceConfigChanged 0|1",
                           "OnServiceConfigChanged 1|0",
                           "OnServiceConfigChanged 2|0",
                           "OnServiceConfigChanged 3|2",
                           "OnServiceConfigChanged 4|0",
                           "OnServiceConfigChanged 5|0",
                           "OnServiceConfigChanged 6|0",
                           "OnServiceConfigChanged 7|1",
                           "OnServiceConfigChanged 8|0",
                           "OnServiceConfigChanged 9|0",
                           "OnServiceConfigChanged 10|0",
                           "OnServiceConfigChanged 11|0",
                           "OnServiceConfigChanged 12|0",
                           "OnTarvexConfigChanged 1|3",
                       }));
}

TEST_F(QXSPProxyTest, ServiceStatesFollowTheConfiguration)
{
    CServiceConfig config;
    // GetServiceState is static and works from the configuration alone, so no controller or posted
    // event takes part.
    const auto state = [&](ESPModifyServices service) {
        return CQXSPProxy::GetServiceState(&config, service);
    };
    // The three steps show the precedence: enabled alone is nonactive, enabled and active is
    // active, and a disabled state wins although the active flag is still set.
    config.GetROConfig().SetState('E');
    EXPECT_EQ(state(keSPMSRemoteOffice), keSPSSNonactive);
    config.GetROConfig().SetActive(true);
    EXPECT_EQ(state(keSPMSRemoteOffice), keSPSSActive);
    config.GetROConfig().SetState('D');
    EXPECT_EQ(state(keSPMSRemoteOffice), keSPSSDisabled);
    config.GetSRConfig().SetState('E');
    EXPECT_EQ(state(keSPMSSimRing), keSPSSNonactive);

    config.GetVMConfig().SetState('E');
    config.GetVMGreetingOnlyConfig().SetState('E');
    EXPECT_EQ(state(keSPMSVoiceMail), keSPSSDisabled); // not without the capability
    EXPECT_EQ(state(keSPMSVoiceMailGreetingOnly), keSPSSDisabled);
    // Both voice mail services were already enabled; this capability is the missing half, and
    // turning it on makes both active without touching them.
    config.GetTelephonyConfig().SetVoiceMessagingEnabled(true);
    EXPECT_EQ(state(keSPMSVoiceMail), keSPSSActive);
    EXPECT_EQ(state(keSPMSVoiceMailGreetingOnly), keSPSSActive);

    // Three-way calling depends on its capability alone, and that capability does not bring N-way
    // calling with it.
    config.GetTelephonyConfig().SetThreeWayCallEnabled(true);
    EXPECT_EQ(state(keSPMS3WayCall), keSPSSActive);
    EXPECT_EQ(state(keSPMSNWayCall), keSPSSDisabled);
    config.GetSpeedDialConfig().SetFirstState('D');
    EXPECT_EQ(state(keSPMSSpeedDial), keSPSSActive); // the second list is still readable
    // Has no nonactive stage here: being enabled is enough to count as active.
    config.GetVYConfig().SetState('E');
    EXPECT_EQ(state(keSPMSAnywhere), keSPSSActive);
    // A number without a service reads as disabled and raises no error.
    EXPECT_EQ(state(static_cast<ESPModifyServices>(15)), keSPSSDisabled);
}

TEST_F(QXSPProxyTest, HistoryEventsCarryTheListAsItIsWhenTheyFire)
{
    // Only posted at this point, not fired. The list is replaced before the pump, so the event
    // must read it on delivery and report the new one.
    Toolbar()->RefreshSearchMRUList();
    m_controller.SetSearchHistory({u"later", u"list"});
    Toolbar()->RefreshDialMRUList();
    EXPECT_EQ(Fired(), (Lines{"OnRefreshSearchMRU [later,list]",
                              "OnRefreshDialMRU [5551234," + std::string(50, '9') + "]"}));
}

TEST_F(QXSPProxyTest, SimpleNotificationsFireTheirEvents)
{
    Toolbar()->AddVCard("44", "2079460000", "Zoë");
    Toolbar()->TelephonyClearSwitchboard();
    Toolbar()->OptionsDialogVisible(true);
    Toolbar()->ServicesDialogVisible(false);
    // The events carry the states as numbers: logged in arrives as 2, and attempting login, below,
    // as 1.
    Toolbar()->SessionStateChanged(SP_LOGGED_IN);
    Toolbar()->ServicesStateChanged(SP_ATTEMPTING_LOGIN);
    Toolbar()->VoiceMailUpdated(true, false);
    // The one call here that fires nothing: eight calls give seven events.
    EXPECT_FALSE(Toolbar()->QueryState());
    EXPECT_EQ(Fired(),
              (Lines{"AddVCard 44|2079460000|Zoë", "TelephonyClearSwitchboard", "OnOptionsDialogVisible true",
                     "OnServicesDialogVisible false", "OnSessionStateChanged 2", "OnServiceStateChanged 1",
                     "UpdateVoiceMail true|false"}));
}

// A page goes out with the cookie of the request it answers, whatever other requests (one of the
// same kind among them) came before it; a page no client asked for with 0.
TEST_F(QXSPProxyTest, APageIsAnnouncedWithTheCookieOfTheRequestItAnswers)
{
    BSTR text = Utf8ToBstr("smith");
    m_object->RequestSearch(text, 1);
    m_object->RequestSearch(text, 2);
    m_object->RequestGroupDirectory(3);
    SysFreeString(text);
    // The cookie goes to the controller as the last field of the request, so its answer can name
    // the requester and the object need not match pages to requests by order.
    EXPECT_EQ(m_controller.Records(), (Lines{"RequestSearch|smith|1", "RequestSearch|smith|2", "RequestGroupDirectory|3"}));
    // Request 2 is left unanswered, so the next page must still go out with 3; handing out cookies
    // in order of asking would give it 2.
    Toolbar()->ShowHTML("/p/conf/SearchResults-1.html", 1);
    Toolbar()->ShowHTML("/p/conf/GroupDirectory-3.html", 3);
    Toolbar()->ShowHTML("/p/conf/SpeedDials.html", 0);
    EXPECT_EQ(Fired(), (Lines{"OnShowHTML /p/conf/SearchResults-1.html|1", "OnShowHTML /p/conf/GroupDirectory-3.html|3",
                              "OnShowHTML /p/conf/SpeedDials.html|0"}));
}

// A directory request answered S_OK promises a page; one the controller does not take (its
// waiting requests are full, the call history is off, the search text is empty) fails instead.
TEST_F(QXSPProxyTest, ADirectoryRequestTheControllerDoesNotTakeFails)
{
    BSTR text = Utf8ToBstr("smith");
    // The lambdas hold `text` by reference, so it is freed only after the loop.
    const struct {
        const char *name;
        std::function<HRESULT()> request;
    } requests[] = {
        {"RequestCallHistory", [&] { return m_object->RequestCallHistory(4); }},
        {"RequestGroupDirectory", [&] { return m_object->RequestGroupDirectory(4); }},
        {"RequestPersonalDirectory", [&] { return m_object->RequestPersonalDirectory(4); }},
        {"RequestSpeedDials", [&] { return m_object->RequestSpeedDials(4); }},
        {"RequestSearch", [&] { return m_object->RequestSearch(text, 4); }},
    };
    for (const auto &request : requests) {
        SCOPED_TRACE(request.name);
        // Each request is made twice, first taken and then refused, so the different answers come
        // from the controller's reply alone.
        m_controller.takesRequests = true;
        EXPECT_EQ(request.request(), S_OK);
        m_controller.takesRequests = false;
        EXPECT_EQ(request.request(), E_FAIL);
        // Two records show that the failure is the controller's refusal passed on, not a check
        // that stopped the call earlier.
        EXPECT_EQ(m_controller.Records().size(), 2u) << "both reached the controller";
        m_controller.ClearRecords();
    }
    SysFreeString(text);
}

// Removing call logs makes every history page stale: the history is asked again for each client
// that asked for it (the remover among them), each with its own cookie, and for no other client.
TEST_F(QXSPProxyTest, RemovingCallLogsRefreshesTheHistoryOfEveryClientThatAskedForIt)
{
    LONG cookies[3] = {};
    for (LONG &cookie : cookies)
        m_object->GetHTMLDisplayCookie(&cookie);
    // The first cookie asks twice, with the second in between. It must be refreshed once, not
    // twice, and its later request moves it behind the second cookie, which gives the order
    // expected below.
    m_object->RequestCallHistory(cookies[0]);
    m_object->RequestCallHistory(cookies[1]);
    m_object->RequestCallHistory(cookies[0]);
    // Drops the three requests themselves, so what remains is the removal and the refreshes it
    // causes.
    m_controller.ClearRecords();
    EXPECT_EQ(m_object->RemovesCallLog(0, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(m_controller.Records(),
              (Lines{"RemovesCallLog|false|||", "RequestCallHistory|" + std::to_string(cookies[1]),
                     "RequestCallHistory|" + std::to_string(cookies[0])}));
}

// A history page is refreshed only while it is the last page its cookie asked for: one that has
// asked for another page since shows that page, and a request not taken leaves the history shown.
TEST_F(QXSPProxyTest, RemovingCallLogsRefreshesOnlyTheCookiesWhoseLastPageIsTheHistory)
{
    // Frees itself at the end of the test, after the last lambda that refers to it has run.
    const CComBSTR text("smith");
    // `ask` is the request that follows the history request, `taken` says whether the controller
    // accepts it, and `refreshed` whether the removal must then ask for the history again.
    const struct {
        const char *name;
        std::function<HRESULT(LONG)> ask;
        bool taken;
        bool refreshed;
    } cases[] = {
        {"history", [&](LONG cookie) { return m_object->RequestCallHistory(cookie); }, true, true},
        {"search", [&](LONG cookie) { return m_object->RequestSearch(text, cookie); }, true, false},
        {"group directory", [&](LONG cookie) { return m_object->RequestGroupDirectory(cookie); }, true,
         false},
        {"personal directory", [&](LONG cookie) { return m_object->RequestPersonalDirectory(cookie); }, true,
         false},
        {"speed dials", [&](LONG cookie) { return m_object->RequestSpeedDials(cookie); }, true, false},
        {"search not taken", [&](LONG cookie) { return m_object->RequestSearch(text, cookie); }, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LONG cookie = 0;
        // A new cookie for each case, so the page an earlier case left behind does not count.
        m_object->GetHTMLDisplayCookie(&cookie);
        ASSERT_EQ(m_object->RequestCallHistory(cookie), S_OK);
        // Set for this one request only. It is turned on again before the removal, whose refresh
        // goes through the same controller.
        m_controller.takesRequests = c.taken;
        EXPECT_EQ(c.ask(cookie), c.taken ? S_OK : E_FAIL);
        m_controller.takesRequests = true;
        m_controller.ClearRecords();
        EXPECT_EQ(m_object->RemovesCallLog(1, nullptr, nullptr, nullptr), S_OK);
        // The removal is recorded first and the refresh after it, so the new page is made once the
        // logs have been asked to go.
        Lines expected = {"RemovesCallLog|true|||"};
        if (c.refreshed)
            expected.push_back("RequestCallHistory|" + std::to_string(cookie));
        EXPECT_EQ(m_controller.Records(), expected);
        // The next case's cookie alone shows the history.
        m_object->RequestSpeedDials(cookie);
    }
}

// A client that has unadvised has gone: its history is not refreshed, and it keeps no place.
TEST_F(QXSPProxyTest, RemovingCallLogsRefreshesNoClientThatHasGone)
{
    // Makes the client one that would be refreshed; the unadvise that follows has to undo this.
    m_object->RequestCallHistory(1);
    ASSERT_EQ(AtlUnadvise(static_cast<IQXSP *>(m_object.p()), DIID__IQXSPEvents, m_adviseCookie), S_OK);
    m_controller.ClearRecords();
    EXPECT_EQ(m_object->RemovesCallLog(1, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(m_controller.Records(), (Lines{"RemovesCallLog|true|||"}));
    // Advised again, the client has to ask for the history again to have it refreshed.
    ASSERT_EQ(AtlAdvise(static_cast<IQXSP *>(m_object.p()), m_sink.p(), DIID__IQXSPEvents, &m_adviseCookie),
              S_OK);
    // Advising again must not bring the old request back, so the same removal is tried once more
    // with a sink in place.
    m_controller.ClearRecords();
    m_object->RemovesCallLog(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_controller.Records(), (Lines{"RemovesCallLog|true|||"}));
}

// No client asked for the history: no page is stale, and none is made for a client that did not
// ask (a cookie handed out later would be shown it).
TEST_F(QXSPProxyTest, RemovingCallLogsBeforeAnyClientAskedForTheHistoryRefreshesNoPage)
{
    // A sink is advised, but that alone does not make a client one that shows the history.
    EXPECT_EQ(m_object->RemovesCallLog(0, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(m_controller.Records(), (Lines{"RemovesCallLog|false|||"}));
}

// The history is refreshed for as many clients as a kind keeps pages of: the newest that asked.
TEST_F(QXSPProxyTest, RemovingCallLogsRefreshesTheHistoryOfTheClientsWhosePagesAreKept)
{
    // Two more clients than are kept, so exactly the two oldest, cookies 1 and 2, lose their
    // place.
    const LONG clients = static_cast<LONG>(CDirectoryPages::kRequestersKept) + 2;
    for (LONG cookie = 1; cookie <= clients; ++cookie)
        m_object->RequestCallHistory(cookie);
    m_controller.ClearRecords();
    m_object->RemovesCallLog(1, nullptr, nullptr, nullptr);
    Lines expected = {"RemovesCallLog|true|||"};
    // Starts at 3 for that reason and runs upwards: the refreshes follow the order in which the
    // clients asked.
    for (LONG cookie = 3; cookie <= clients; ++cookie)
        expected.push_back("RequestCallHistory|" + std::to_string(cookie));
    EXPECT_EQ(m_controller.Records(), expected);
}

// A service change or a removal answers what became of it: S_OK only when it was carried out (a
// removal once it was sent, whatever became of the refreshes of the clients' pages), a failure
// result whenever nothing was done.
TEST_F(QXSPProxyTest, EachServiceChangeAndRemovalAnswersWhatHappenedToIt)
{
    // Each state but kReady changes one thing, set up in the loop below: the services dialog is
    // open, the dialog has no controller, the removal is not sent, or the history request it
    // causes is refused.
    enum EState { kReady, kServicesDialogOpen, kNoController, kRemovalNotSent, kRefreshNotTaken };
    // A client shows the history: a removal refreshes it.
    LONG cookie = 0;
    m_object->GetHTMLDisplayCookie(&cookie);
    // Asked once for the whole table. The refreshes during the cases ask for the same page with
    // the same cookie, so the client still shows the history when the later removals run.
    ASSERT_EQ(m_object->RequestCallHistory(cookie), S_OK);
    const std::string refresh = "RequestCallHistory|" + std::to_string(cookie);
    const CComBSTR location("0791234567");
    // `records` lists what reached the controller even where the answer is a failure. With the
    // services dialog open the change is passed on and the controller refuses it; an unknown or
    // fixed service, or a missing controller, leaves no record at all. A removal that is not sent
    // causes no refresh, while a refused refresh still leaves the removal's answer at S_OK.
    const struct {
        const char *name;
        EState state;
        std::function<HRESULT()> call;
        HRESULT answer;
        Lines records;
    } cases[] = {
        {"ToggleService DND",
         kReady,
         [&] { return m_object->ToggleService(keSPMSDND); },
         S_OK,
         {"ToggleDND"}},
        {"ToggleService DND while the dialog is open",
         kServicesDialogOpen,
         [&] { return m_object->ToggleService(keSPMSDND); },
         QXSP_E_SERVICES_DIALOG_OPEN,
         {"ToggleDND"}},
        {"ToggleService DND without a controller",
         kNoController,
         [&] { return m_object->ToggleService(keSPMSDND); },
         E_FAIL,
         {}},
        {"ToggleService call history",
         kReady,
         [&] { return m_object->ToggleService(keSPMSCallHistory); },
         E_INVALIDARG,
         {}},
        {"ToggleService voice mail",
         kReady,
         [&] { return m_object->ToggleService(keSPMSVoiceMail); },
         E_INVALIDARG,
         {}},
        {"ToggleService express profile",
         kReady,
         [&] { return m_object->ToggleService(keSPMSTarvex); },
         E_INVALIDARG,
         {}},
        {"ToggleService 99",
         kReady,
         [&] { return m_object->ToggleService(static_cast<ESPModifyServices>(99)); },
         E_INVALIDARG,
         {}},
        {"ChangeTarvexProfile",
         kReady,
         [&] { return m_object->ChangeTarvexProfile(3); },
         S_OK,
         {"ChangeTarvexProfile|3"}},
        {"ChangeTarvexProfile while the dialog is open",
         kServicesDialogOpen,
         [&] { return m_object->ChangeTarvexProfile(3); },
         QXSP_E_SERVICES_DIALOG_OPEN,
         {"ChangeTarvexProfile|3"}},
        {"ChangeTarvexProfile without a controller",
         kNoController,
         [&] { return m_object->ChangeTarvexProfile(3); },
         E_FAIL,
         {}},
        {"ToggleAnywhereLocation",
         kReady,
         [&] { return m_object->ToggleAnywhereLocation(location); },
         S_OK,
         {"ToggleAnywhereLocation|0791234567"}},
        {"ToggleAnywhereLocation while the dialog is open",
         kServicesDialogOpen,
         [&] { return m_object->ToggleAnywhereLocation(location); },
         QXSP_E_SERVICES_DIALOG_OPEN,
         {"ToggleAnywhereLocation|0791234567"}},
        {"ToggleAnywhereLocation without a controller",
         kNoController,
         [&] { return m_object->ToggleAnywhereLocation(location); },
         E_FAIL,
         {}},
        {"RemovesCallLog",
         kReady,
         [&] { return m_object->RemovesCallLog(0, location, nullptr, nullptr); },
         S_OK,
         {"RemovesCallLog|false|0791234567||", refresh}},
        {"RemovesCallLog not sent",
         kRemovalNotSent,
         [&] { return m_object->RemovesCallLog(0, location, nullptr, nullptr); },
         E_FAIL,
         {"RemovesCallLog|false|0791234567||"}},
        {"RemovesCallLog whose refresh is not taken",
         kRefreshNotTaken,
         [&] { return m_object->RemovesCallLog(1, nullptr, nullptr, nullptr); },
         S_OK,
         {"RemovesCallLog|true|||", refresh}},
        {"RemovesCallLog without a controller",
         kNoController,
         [&] { return m_object->RemovesCallLog(1, nullptr, nullptr, nullptr); },
         E_FAIL,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all the switches again, so nothing carries over from the one before.
        m_controller.ClearRecords();
        m_controller.servicesDialogOpen = c.state == kServicesDialogOpen;
        m_controller.sendsRemovals = c.state != kRemovalNotSent;
        m_controller.takesRequests = c.state != kRefreshNotTaken;
        // The controller is taken from the dialog or given back to it while the object stays the
        // same, so the object has to notice the change between two calls.
        m_dialog.SetApplicationController(c.state == kNoController ? nullptr : &m_controller);
        EXPECT_EQ(c.call(), c.answer);
        EXPECT_EQ(m_controller.Records(), c.records);
    }
}

TEST_F(QXSPProxyTest, WithoutASinkEventsArePostedAndDeleted)
{
    // Leaves the object attached to the controller but without a receiver: notifications still
    // post their messages, and the pump in Fired() has to dispose of them.
    ASSERT_EQ(AtlUnadvise(static_cast<IQXSP *>(m_object.p()), DIID__IQXSPEvents, m_adviseCookie), S_OK);
    Toolbar()->AddVCard("1", "2", "3");
    Toolbar()->RefreshSearchMRUList();
    EXPECT_TRUE(Fired().empty()); // and nothing leaks (LeakSanitizer)
}

// Each client asks for the Outlook add-in's texts in the user's language; the table is looked up
// once for all of them. With the file installed, a thousand clients' first texts load it once; with
// none, every ask of every client fails, and the failed lookup is logged once.
TEST_F(QXSPProxyTest, GetLocalizedStringLooksTheLanguageUpOnceForAllClients)
{
    // Points the lookup at a folder of this test, where the German file is installed and no
    // Italian one is.
    SetBaseDirectory(StateRootPath() + "/install");
    std::filesystem::copy_file(std::filesystem::path(QX_SOURCE_DIR) / "tests/core/fixtures/language/QX_Vistrel_SP_de_DE.dll",
                               GetBinFilePath("QX_Vistrel_OL") + "_de_DE.dll");
    // The counts below rest on log entries, so the level is lowered to debug before the first
    // lookup.
    SetLogOptions(LOG_DEBUG, 1 << 24);
    OpenLogFile("Language_Log.txt");
    const struct {
        const char *language;
        HRESULT expected;
        const char *text; // of id 346
    } cases[] = {{"de_DE", S_OK, "Privat (de_DE)"}, {"it_IT", E_FAIL, nullptr}};
    for (const auto &c : cases) {
        // The language changes within one process, so a result kept from the first case must not
        // answer the second: de_DE succeeds, and after it it_IT has to fail.
        testing_support::SeedRegistry(std::string("[HKCU\\") + CApplicationDataModel::kLanguageKey +
                                      "]\n\"langExt\"=\"" + c.language + "\"\n");
        // A thousand clients with three calls each make 3000 asks per language; a lookup for each
        // client or each call would show clearly in the log's counts.
        for (int connection = 0; connection < 1000; ++connection) {
            CComPtr<CQXSPProxy> client(new CQXSPProxy);
            client->Release();
            for (int call = 0; call < 3; ++call) {
                BSTR text = nullptr;
                ASSERT_EQ(client->GetLocalizedString(346, &text), c.expected) << c.language;
                // Compared as optionals, so a missing text and an empty one are different: the
                // failing language must leave the pointer null.
                EXPECT_EQ(text ? std::optional<std::string>(BstrToUtf8(text)) : std::nullopt,
                          c.text ? std::optional<std::string>(c.text) : std::nullopt);
                SysFreeString(text);
            }
        }
    }
    // Closed before it is read, so the counts cover the whole run.
    CloseLogFile();
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Language_Log.txt"));
    const auto count = [&](const std::string &text) { return testing_support::CountOf(log, text); };
    // One load for the 3000 successful asks and, below, one logged failure for the 3000 that fail.
    EXPECT_EQ(count("_de_DE.dll has been loaded."), 1u);
    EXPECT_EQ(count("Failed to load language library"), 1u);
    EXPECT_LE(count("Could not load library"), 3u);
}

// Without the lock, ThreadSanitizer reports the selection and the history's cookie as raced.
TEST_F(QXSPProxyTest, NotificationsFromWorkersAndClientCallsShareTheSelectionAndCookiesSafely)
{
    // Fetched before the worker starts, because the first call takes a cookie and attaches the
    // object; in the loops both threads then use an object that is already attached.
    IToolbarController *toolbar = Toolbar();
    std::thread worker([&] {
        BSTR name = Utf8ToBstr("Ann");
        for (int i = 0; i < 500; ++i) {
            toolbar->TelephonyAddCall("call-" + std::to_string(i), 1, name, "555", 0);
            // Marked as the last call each time, so the worker keeps clearing the selection that
            // the test thread sets and reads.
            toolbar->TelephonyRemoveCall("call-" + std::to_string(i), true);
            toolbar->ShowHTML("/p/conf/GroupDirectory.html", i);
        }
        SysFreeString(name);
    });
    // The values read here depend on how the threads interleave, so none is compared; the test
    // shows only that the shared state can be used from both sides at once.
    for (int i = 0; i < 500; ++i) {
        BSTR id = Utf8ToBstr("mine"), read = nullptr;
        m_object->LinesBoxSetSel(id);
        m_object->LinesBoxGetSel(&read);
        m_object->RequestCallHistory(i);
        m_object->RemovesCallLog(0, nullptr, nullptr, nullptr);
        SysFreeString(id);
        SysFreeString(read);
    }
    // The worker's events are fired only after it has ended, so no new ones arrive during the last
    // pump.
    worker.join();
    Pump();
}

// Messages still queued when the window goes are deleted unfired, and later posts fire nothing.
TEST_F(QXSPProxyTest, PostingWhileTheWindowIsDestroyedFiresNothingAfterAndLeaksNothing)
{
    IToolbarController *toolbar = Toolbar();
    // Both are shared between the threads without a lock, so they have to be atomic.
    std::atomic<int> posted{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            toolbar->TelephonyClearSwitchboard();
            ++posted;
        }
    });
    // Waits until messages are surely queued. This thread has not pumped since the worker started,
    // so none of them can have fired before the window goes.
    while (posted < 100)
        std::this_thread::yield();
    m_dialog.DestroyWindow();
    const int postedAtDestruction = posted;
    // A hundred more posts after the destruction make sure that the second half of the case,
    // posting to a window that no longer exists, really happens.
    while (posted < postedAtDestruction + 100)
        std::this_thread::yield();
    stop = true;
    worker.join();
    // Runs after the worker has ended, so anything that could still fire would do so here and show
    // in the sink.
    Pump();
    EXPECT_TRUE(m_sink->Events().empty());
    // Destroying the dialog detaches the object from the controller. The worker's pointer stays
    // valid all the same, because m_object still holds the object.
    EXPECT_EQ(m_controller.Records().back(), "SetToolbarController|detached");
}

} // namespace
} // namespace qxsp_test
