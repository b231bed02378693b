/*
 * Checks the scriptable fake of the IQXSP server from both sides: a control interface scripts its
 * answers and state, fires events and lists the calls received, while a client calls IQXSP and
 * listens with an event sink. All but the last test run the fake inside the test's process. The
 * last runs it as a program, because a held call blocks its caller and needs a second client to
 * release it. Events reach the sink only once a cookie was taken, so a test must take one before
 * it expects any.
 */
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/fake_server_process/InProcessFakeFixture.h"
#include "testing/qxsp_events/EventSink.h"
#include "testing/support/Deadline.h"

#include "platform/com/CoApi.h"

#include <gtest/gtest.h>

#include <thread>


namespace fake_sp_test {

using Lines = std::vector<std::string>;

// The fake in the test's process, a client's view of it (IQXSP) and a sink that writes each event.
class FakeQXSPTest : public testing_fake_sp::InProcessFakeTest {
protected:
    // The base fixture comes first, as m_control is used right after it. The client's interface is
    // asked from the same object that the control scripts, so both see one state.
    void SetUp() override
    {
        InProcessFakeTest::SetUp();
        ASSERT_EQ(m_control->QueryInterface(IID_IQXSP, reinterpret_cast<void **>(&m_server)), S_OK);
        m_sink = new qxsp_test::CEventSink;
        ASSERT_EQ(AtlAdvise(m_server, m_sink, DIID__IQXSPEvents, &m_advise), S_OK);
    }
    // Undoes SetUp backwards: the sink is unadvised before the fixture lets go of it, and the
    // client's interface is released before the base fixture ends.
    void TearDown() override
    {
        AtlUnadvise(m_server, DIID__IQXSPEvents, m_advise);
        m_sink->Release();
        m_server.Release();
        InProcessFakeTest::TearDown();
    }
    // Cookies count up from 1, and the first one taken lets events through.
    LONG TakeCookie()
    {
        LONG cookie = 0;
        EXPECT_EQ(m_server->GetHTMLDisplayCookie(&cookie), S_OK);
        return cookie;
    }
    // Asks as a client does, so it shows what a script really applied.
    std::string UserName()
    {
        BSTR name = nullptr;
        m_server->GetUserName(&name);
        const std::string text = BstrToUtf8(name);
        SysFreeString(name);
        return text;
    }

    CComPtr<IQXSP> m_server;
    qxsp_test::CEventSink *m_sink = nullptr;
    DWORD m_advise = 0;
};

// Every bad script begins with the valid "user bob", so a user name that stays empty proves that
// the lines before the bad one were not applied either.
TEST_F(FakeQXSPTest, AScriptWithALineItCannotParseIsRefusedWholeNamingTheLine)
{
    struct SCase {
        const char *script;
        const char *refusal;
    };
    const SCase cases[] = {
        {"user bob\nanswer Dial|0x80004005", "line 2 'answer Dial|0x80004005': no IQXSP method 'Dial'"},
        {"user bob\n\n# a comment\nbogus 1", "line 4 'bogus 1': unknown instruction 'bogus'"},
        {"user bob\nanswer DialNumber|maybe", "line 2 'answer DialNumber|maybe': 'maybe' is no HRESULT"},
        {"user bob\nfeature 3", "line 2 'feature 3': takes 2 arguments separated by '|'"},
        {"user bob\ncall c1|2|Ann|555|0|yes|no|no", "line 2 'call c1|2|Ann|555|0|yes|no|no': 'yes' is neither true "
                                                    "nor false"},
        {"user bob\nduring DialNumber|NoSuchEvent x", "line 2 'during DialNumber|NoSuchEvent x': no event "
                                                      "'NoSuchEvent'"},
        {"user bob\nduring DialNumber|OnShowHTML page", "line 2 'during DialNumber|OnShowHTML page': OnShowHTML "
                                                        "takes 2 arguments, not 1"},
        {"user bob\nservice 13|1", "line 2 'service 13|1': the full update fires the services 0 to 12"},
        {"user bob\nhistory-lower-bound one", "line 2 'history-lower-bound one': 'one' is not a number"},
        {"user bob\nhold Dial", "line 2 'hold Dial': no IQXSP method 'Dial'"},
    };
    for (const SCase &c : cases) {
        EXPECT_EQ(m_control.Script(c.script), c.refusal);
        EXPECT_EQ(UserName(), "") << c.script; // the first line did not apply either
    }
    // An empty answer means that the script was accepted. The same first line now takes effect,
    // and 0x80004005 is E_FAIL, which Login then returns.
    EXPECT_EQ(m_control.Script("user bob\nanswer Login|0x80004005"), "");
    EXPECT_EQ(UserName(), "bob");
    EXPECT_EQ(m_server->Login(), E_FAIL);
}

TEST_F(FakeQXSPTest, RecordsEachCallWithItsArgumentsAndAnswersAsScripted)
{
    BSTR text = Utf8ToBstr("Ann");
    m_server->RequestSearch(text, 3);
    m_server->ToggleService(keSPMSDND);
    SysFreeString(text);
    // Starts from a state other than the expected one, so Enabled shows that the fake wrote it.
    // The next call starts from that Enabled and must write Hidden.
    ESPFeatureState state = keSPFSDisabled;
    m_server->GetFeatureAvailability(keSPFAIEAnswer, &state);
    EXPECT_EQ(state, keSPFSEnabled);
    m_server->GetFeatureAvailability(static_cast<ESPFeatureAvailability>(80), &state);
    EXPECT_EQ(state, keSPFSHidden);
    BSTR string = nullptr;
    EXPECT_EQ(m_server->GetLocalizedString(7, &string), E_FAIL);
    // Only the first bar separates the arguments here; the text keeps its own, as "Dial|er".
    ASSERT_EQ(m_control.Script("string 7|Dial|er"), "");
    EXPECT_EQ(m_server->GetLocalizedString(7, &string), S_OK);
    EXPECT_EQ(BstrToUtf8(string), "Dial|er");
    SysFreeString(string);
    // Enums are recorded as numbers, and the GetLocalizedString that failed is listed like the one
    // that succeeded.
    EXPECT_EQ(m_control.Calls(), (Lines{"RequestSearch Ann|3", "ToggleService 3", "GetFeatureAvailability 41",
                                        "GetFeatureAvailability 80", "GetLocalizedString 7", "GetLocalizedString 7"}));
}

TEST_F(FakeQXSPTest, FiresNothingBeforeTheFirstCookieThenEveryLineInOrder)
{
    // S_FALSE rather than an error: the event is valid, but nobody has taken a cookie yet.
    EXPECT_EQ(m_control.Fire("TelephonyRemoveCall c1"), S_FALSE);
    BSTR id = Utf8ToBstr("c2");
    m_server->LinesBoxSetSel(id); // fires only once a cookie was taken
    SysFreeString(id);
    EXPECT_TRUE(m_sink->Events().empty());

    EXPECT_EQ(TakeCookie(), 1);
    EXPECT_EQ(TakeCookie(), 2);
    // The second line is no event, so the first is not fired either; no TelephonyRemoveCall
    // appears in the sink below.
    EXPECT_EQ(m_control.Fire("TelephonyRemoveCall c1\nNoSuchEvent"), E_INVALIDARG);
    // Booleans are given as numbers and reported as words: c1|-1|0|1 reaches the sink as
    // c1|true|false|1. The commas inside the brackets belong to one array argument.
    ASSERT_EQ(m_control.Fire("TelephonyCallControlInfo c1|-1|0|1\nOnRefreshDialMRU [555,556]"), S_OK);
    id = Utf8ToBstr("c3");
    m_server->LinesBoxSetSel(id);
    SysFreeString(id);
    BSTR selection = nullptr;
    m_server->LinesBoxGetSel(&selection);
    EXPECT_EQ(BstrToUtf8(selection), "c3");
    SysFreeString(selection);
    EXPECT_EQ(m_sink->Events(), (Lines{"TelephonyCallControlInfo c1|true|false|1", "OnRefreshDialMRU [555,556]",
                                       "OnLinesBoxSelectionChange c3"}));
    // Two events from the accepted Fire and one from LinesBoxSetSel. Those held back before the
    // cookie and the refused ones do not count.
    EXPECT_EQ(m_control.Fired(), 3);
}

TEST_F(FakeQXSPTest, AFullUpdateFiresTheScriptedStateInTheServersOrder)
{
    TakeCookie();
    // Services left out of the script keep 0, and the services dialog, not mentioned either, is
    // reported as not visible.
    ASSERT_EQ(m_control.Script("session 2\nservices-state 2\noptions-visible true\nservice 3|1\nservice 12|2\n"
                               "tarvex 1|4\ncall-history 2\nvoicemail -1|0"),
              "");
    ASSERT_EQ(m_server->RequestFullUpdate(), S_OK);
    Lines expected{"OnSessionStateChanged 2", "OnServiceStateChanged 2", "OnOptionsDialogVisible true",
                   "OnServicesDialogVisible false"};
    // All 13 services come in order, scripted or not: 3 gives "3|1", 12 gives "12|2" and 7 gives
    // "7|0".
    for (int service = 0; service <= 12; ++service)
        expected.push_back("OnServiceConfigChanged " + std::to_string(service) + "|" +
                           (service == 3 ? "1" : service == 12 ? "2" : "0"));
    expected.push_back("OnTarvexConfigChanged 1|4");
    // The scripted call-history value comes as a second event for service 7, after the loop's
    // "7|0".
    expected.push_back("OnServiceConfigChanged 7|2");
    expected.push_back("UpdateVoiceMail true|false");
    EXPECT_EQ(m_sink->Events(), expected);
}

// The two settings last differently: the event is used up by the first DialNumber, while the
// scripted failure answers both. A failing answer does not suppress the event.
TEST_F(FakeQXSPTest, AnEventScriptedDuringAMethodComesOnceBeforeItsAnswer)
{
    TakeCookie();
    ASSERT_EQ(m_control.Script("during DialNumber|OnShowHTML page.html|1\nanswer DialNumber|0x80004005"), "");
    BSTR number = Utf8ToBstr("555");
    EXPECT_EQ(m_server->DialNumber(number), E_FAIL);
    EXPECT_EQ(m_server->DialNumber(number), E_FAIL);
    SysFreeString(number);
    EXPECT_EQ(m_sink->Events(), Lines{"OnShowHTML page.html|1"});
}

// The fake as the program qx-fake-sp: a held call waits, while the fake serves its other clients,
// until one of them releases it; it answers as scripted then, and only its next call was held.
class FakeQXSPProgramTest : public testing_fake_sp::FakeServerProgramTest {};

TEST_F(FakeQXSPProgramTest, AHeldCallAnswersOnceAnotherClientReleasesIt)
{
    ASSERT_EQ(m_control.Script("user bob\nhold GetUserName"), "");
    EXPECT_EQ(m_control.ReleaseHeld(), S_FALSE) << "nothing is held yet";
    CComPtr<IQXSP> server;
    ASSERT_EQ(m_control->QueryInterface(IID_IQXSP, reinterpret_cast<void **>(&server)), S_OK);

    Lines seenWhileHeld;
    // Starts as a failure, so the check below passes only if the other client really released the
    // call.
    HRESULT released = E_FAIL;
    // The release needs its own thread, since GetUserName keeps this one waiting until it happens.
    std::thread other([&] {
        CoInitialize(nullptr);
        {
            // The inner block destroys the control, with its COM references, before CoUninitialize
            // ends COM on this thread.
            testing_fake_sp::CFakeServerControl control;
            const auto held = [&] { return control.Held() == 1; };
            // The held call may not have reached the fake yet, so the thread waits until one is
            // counted. Releasing earlier would only give S_FALSE.
            if (control.Connect() == S_OK && testing_support::Eventually(held)) {
                seenWhileHeld = control.Calls();
                released = control.ReleaseHeld();
            }
        }
        CoUninitialize();
    });
    BSTR name = nullptr;
    const HRESULT asked = server->GetUserName(&name);
    // Must come before seenWhileHeld and released are read, as the other thread writes them
    // without a lock.
    other.join();
    EXPECT_EQ(asked, S_OK);
    EXPECT_EQ(BstrToUtf8(name), "bob");
    SysFreeString(name);
    // The call was listed while still waiting, so the fake records a call on arrival and not when
    // it answers.
    EXPECT_EQ(seenWhileHeld, Lines{"GetUserName"});
    EXPECT_EQ(released, S_OK);
    EXPECT_EQ(m_control.Held(), 0);

    ASSERT_EQ(server->GetUserName(&name), S_OK); // answered at once
    SysFreeString(name);
    // Being held added no extra entry: two calls were made and two are listed.
    EXPECT_EQ(m_control.Calls(), (Lines{"GetUserName", "GetUserName"}));
}

} // namespace fake_sp_test
