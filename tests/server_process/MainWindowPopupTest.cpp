// The incoming-call popups of the main window, logged in to the simulator over TLS: calls the
// server pushes show, keep and close their popups; clicks on the test popup control answer, end,
// transfer or open the web screen pop; and what happens without a control, with popups off and
// while the Outlook contacts still load. The window runs on its own thread, the calls arrive on
// the socket reader thread, and a controller thread of the test races clicks on the window.

#include "tests/server_process/MainWindowFixture.h"
#include "tests/server_process/PopupFixture.h"

#include "core/Logger.h"
#include "core/ServiceConfig.h"
#include "platform/win/TextConversion.h"
#include "testing/telephony_server/KTPEvents.h"
#include "platform/ui/Focus.h"
#include "platform/ui/TextMetric.h"

#include <sstream>
#include <thread>

namespace main_window_test {
namespace {

using testing_support::Eventually;
using namespace popup_test;
using testing_telephony::CallControlInfoDocument;
using testing_telephony::CallUpdateDocument;
using testing_telephony::ProfileUpdateDocument;
using testing_telephony::SCallUpdate;

constexpr int kTerminating = 2; // a call that rings here and may go to voice mail
const std::string kUserSettings = "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n";

std::string Action(const std::string &type, const std::string &callId, const std::string &number = "")
{
    std::string params = "<actionParam actionParamName=\"CallId\">" + callId + "</actionParam>";
    if (!number.empty())
        params += "<actionParam actionParamName=\"Number\">" + number + "</actionParam>";
    return "<action actionType=\"" + type + "\">" + params + "</action>";
}

// The stand-in browser as the default browser.
void RegisterBrowserCommand()
{
    testing_support::SeedRegistry("[HKCR\\http\\shell\\open\\command]\n@=\"" QX_BROWSER_STANDIN "\"\n");
}

class MainWindowPopupTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        AfxEnableControlContainer();
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr), Gdiplus::Ok);
        ASSERT_EQ(RegisterPopupControl(), S_OK);
        InstallPopupImages(InstallFolder() + "/conf");
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        Gdiplus::GdiplusShutdown(m_gdiplus);
    }

    // The window's thread is a COM apartment, as the program's user-interface thread is.
    bool OpenWithCom()
    {
        if (!Open())
            return false;
        OnWindow([](CTestMainWindow &) { CoInitialize(nullptr); });
        m_thread->m_end = [end = m_thread->m_end] {
            end();
            CoUninitialize();
        };
        return true;
    }

    // Logs in with the user's extra settings (registry text lines) and debug logging.
    void LogIn(const std::string &settings = "")
    {
        Seed({.autoLoginStartup = true});
        testing_support::SeedRegistry(kUserSettings + "\"logLevel\"=dword:00000000\n" + settings);
        ASSERT_TRUE(OpenWithCom());
        ASSERT_TRUE(WaitForState("LOGGED_IN"));
    }

    void Push(const std::string &callId, int state, int personality = kTerminating, const std::string &name = "Bob Smith",
              const std::string &number = "5550")
    {
        ASSERT_TRUE(m_server->Push(CallUpdateDocument(SCallUpdate{callId, state, personality, number, "", name, 0})));
    }

    // Waits until the switchboard holds the call in that display state (-1: until it is gone).
    bool WaitForCall(const std::string &callId, int state)
    {
        return Eventually([&] {
            std::list<std::shared_ptr<CCallNode>> calls;
            m_window->Controller().GetCurrentCalls(calls);
            for (const auto &call : calls)
                if (call->GetCallId() == callId)
                    return call->GetState() == state;
            return state == -1;
        });
    }

    // A call rings and shows no popup: one would have been shown on the reader thread before the
    // next document is handled.
    void RingWithoutPopup()
    {
        Push("call-1", 1);
        ASSERT_TRUE(WaitForCall("call-1", 1));
        Push("call-2", 2);
        ASSERT_TRUE(WaitForCall("call-2", 2));
        EXPECT_EQ(PopupCount(), 0u);
    }

    std::size_t PopupCount()
    {
        std::size_t count = 0;
        OnWindow([&](CTestMainWindow &window) { count = window.GetPopupManager().Count(); });
        return count;
    }

    // The test control of the call's popup (null when it has none).
    CComPtr<IPopupControlTest> PopupOf(const std::string &callId)
    {
        CComPtr<IPopupControlTest> test;
        OnWindow([&](CTestMainWindow &window) { test = TestControlOf(window.GetPopupManager().FindByCallId(callId)); });
        return test;
    }

    // Waits until the call's popup is shown; its test control.
    CComPtr<IPopupControlTest> WaitForPopup(const std::string &callId)
    {
        CComPtr<IPopupControlTest> test;
        Eventually([&] {
            test = PopupOf(callId);
            return test && !CallsOf(test, kShow).empty();
        });
        return test;
    }

    std::string LogText() { return testing_support::ReadFileText(GetLogFilePath(kServerLogFileName)); }

    bool Sent(const std::string &text)
    {
        const std::vector<std::string> received = m_server->Received();
        return std::any_of(received.begin(), received.end(),
                           [&](const std::string &document) { return document.find(text) != std::string::npos; });
    }

    ULONG_PTR m_gdiplus = 0;
};

TEST_F(MainWindowPopupTest, ARingingCallShowsItsPopupWhichStaysWhileHeldAndClosesOnceAnswered)
{
    LogIn();
    Push("call-1", 1);
    CComPtr<IPopupControlTest> test = WaitForPopup("call-1");
    ASSERT_TRUE(test);
    const std::vector<SPopupCall> shown = CallsOf(test, kShow);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].values, (std::vector<std::string>{"Incoming Call:\nBob Smith\n5550", "call-1", "0", "0"}));
    SPopupPicture picture;
    ASSERT_TRUE(test->Picture(&picture)) << "the strip from the installed images";
    EXPECT_EQ(picture.fromHandle.width, 253);

    Push("call-1", 3);
    ASSERT_TRUE(WaitForCall("call-1", 3));
    EXPECT_EQ(PopupCount(), 1u) << "a held call keeps its popup";
    EXPECT_TRUE(CallsOf(test, kClose).empty());

    Push("call-1", 2);
    ASSERT_TRUE(WaitForCall("call-1", 2));
    EXPECT_TRUE(Eventually([&] { return PopupCount() == 0; }));
    EXPECT_EQ(CallsOf(test, kClose).size(), 1u);
    EXPECT_EQ(test->OleCalls().back(), "SetClientSite null") << "the control is gone with the popup";
}

TEST_F(MainWindowPopupTest, ARemovedCallClosesItsPopup)
{
    LogIn();
    Push("Call-A", 1);
    CComPtr<IPopupControlTest> test = WaitForPopup("call-a"); // found ignoring case
    ASSERT_TRUE(test);
    Push("Call-A", 5);
    EXPECT_TRUE(Eventually([&] { return PopupCount() == 0; }));
    EXPECT_EQ(CallsOf(test, kClose).size(), 1u);
}

// Each button of a popup does its part; the body answers. Voice messaging is on and a web pop
// address is set, so every button but the contact's is enabled.
TEST_F(MainWindowPopupTest, EachButtonDoesItsActionAndTheBodyAnswers)
{
    RegisterBrowserCommand();
    LogIn("\"webPopURL\"=\"http://crm.example/?n=__REMOTE_NAME__&p=__REMOTE_PHONE__&t=__CALL_TYPE__\"\n");
    testing_telephony::SProfileUpdate profile;
    profile.extension = "2001";
    profile.voiceMessaging = true;
    ASSERT_TRUE(m_server->Push(ProfileUpdateDocument(profile)));
    ASSERT_TRUE(Eventually([&] { return m_window->Controller().IsVoiceMessagingAvailable(); }));

    const struct {
        const char *callId;
        float x, y;
        std::string action; // "" when nothing goes to the server
        bool closes;
    } cases[] = {
        {"call-vm", 12.9f, 8.5f, Action("XferVM", "call-vm", "2001"), true},
        {"call-end", 115.9f, 22.9f, Action("Release", "call-end"), true},
        {"call-close", 230.0f, 7.0f, "", true},
        {"call-body", 150.5f, 60.5f, Action("Answer", "call-body"), true},
        {"call-edge", 26.0f, 7.0f, Action("Answer", "call-edge"), true}, // just right of voice mail
        {"call-web", 41.0f, 8.0f, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.callId);
        Push(c.callId, 1);
        CComPtr<IPopupControlTest> test = WaitForPopup(c.callId);
        ASSERT_TRUE(test);
        ASSERT_TRUE(m_server->Push(CallControlInfoDocument({c.callId, 2})));
        ::SetForegroundWindow(m_hwnd);
        EXPECT_EQ(test->Click(c.callId, 1, 0, c.x, c.y), S_OK);
        if (!c.action.empty()) {
            EXPECT_TRUE(m_server->WaitForReceived(c.action));
        }
        EXPECT_EQ(PopupCount() == 0, c.closes);
        EXPECT_EQ(CallsOf(test, kClose).size(), c.closes ? 1u : 0u);
        EXPECT_EQ(::GetForegroundWindow(), ::GetDesktopWindow());
        if (!c.closes)
            Push(c.callId, 5);
        ASSERT_TRUE(Eventually([&] { return PopupCount() == 0; }));
    }
    EXPECT_FALSE(Sent(Action("Answer", "call-close")));
    EXPECT_FALSE(Sent(Action("Answer", "call-web")));
    EXPECT_TRUE(Eventually([&] {
        return testing_support::ReadFileText(StateRootPath() + "/browser-arguments") ==
               "argc=2\nhttp://crm.example/?n=Bob%20Smith&p=5550&t=Incoming\ndone\n";
    }));
}

TEST_F(MainWindowPopupTest, ADisabledButtonOrTheSecondaryButtonDoesNothing)
{
    LogIn(); // no voice messaging, no web pop address, no Outlook
    Push("call-1", 1);
    CComPtr<IPopupControlTest> test = WaitForPopup("call-1");
    ASSERT_TRUE(test);
    const struct {
        short button;
        float x, y;
        const char *logged;
    } cases[] = {
        {1, 12.0f, 9.0f, "Voice Mail button is disabled. Returning"},
        {1, 45.0f, 9.0f, "Web Pop button is disabled. Returning"},
        {1, 75.0f, 9.0f, "V Card button is disabled. Returning"},
        {2, 150.0f, 60.0f, nullptr}, // the secondary button
        {2, 235.0f, 10.0f, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(test->Click("call-1", c.button, 0, c.x, c.y), S_OK);
        if (c.logged) {
            EXPECT_NE(LogText().find("MainDialog.OnPopupClick\n" + std::string(c.logged)), std::string::npos) << c.logged;
        }
    }
    EXPECT_EQ(PopupCount(), 1u);
    EXPECT_TRUE(CallsOf(test, kClose).empty());
    EXPECT_FALSE(Sent("actionType=\"Answer\""));
    EXPECT_FALSE(Sent("actionType=\"XferVM\""));
}

TEST_F(MainWindowPopupTest, NoPopupWithPopupsOff)
{
    LogIn("\"useToast\"=dword:00000000\n");
    RingWithoutPopup();
}

TEST_F(MainWindowPopupTest, NoPopupWhileTheOutlookContactsStillLoad)
{
    LogIn("\"olIntegration\"=dword:00000001\n"); // no Outlook here: its contacts never load
    RingWithoutPopup();
}

TEST_F(MainWindowPopupTest, WithoutTheControlARingingCallIsLoggedAndCanStillBeAnswered)
{
    ASSERT_EQ(UnregisterPopupControl(), S_OK);
    LogIn();
    Push("call-1", 1);
    ASSERT_TRUE(WaitForCall("call-1", 1));
    ASSERT_TRUE(Eventually([&] { return LogText().find("popup control could not be created") != std::string::npos; }));
    EXPECT_NE(LogText().find("ERROR   | CCallPopup.Create"), std::string::npos);
    EXPECT_EQ(PopupCount(), 0u);
    OnWindow([](CTestMainWindow &window) { EXPECT_EQ(window.GetDlgItem(1016), nullptr); });

    ASSERT_TRUE(m_server->Push(CallControlInfoDocument({"call-1", 2})));
    m_window->Controller().AnswerCall("call-1");
    EXPECT_TRUE(m_server->WaitForReceived(Action("Answer", "call-1")));
}

// A controller whose Outlook contacts are loaded and whose contact button is recorded.
class CContactRecordingController : public CTickCountingController {
public:
    bool IsOutlookDirectoryReady() override { return true; }
    void OpenContactForNumber(const std::string &countryCode, CQXContact &contact) override
    {
        std::lock_guard lock(m_lock);
        m_opened.push_back(countryCode + "|" + Utf16ToUtf8(contact.GetFullName()) + "|" +
                           contact.GetAttribute("DefaultPhone"));
    }
    std::vector<std::string> Opened()
    {
        std::lock_guard lock(m_lock);
        return m_opened;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_opened; // guarded by m_lock
};

// The window's own rules, driven as the controller's thread drives them, with Outlook
// integration and the caller look-up on, a web pop address and voice messaging available.
class MainWindowPopupRulesTest : public MainWindowPopupTest {
protected:
    void SetUp() override
    {
        MainWindowPopupTest::SetUp();
        Seed();
        testing_support::SeedRegistry(kUserSettings +
                                      "\"logLevel\"=dword:00000000\n\"olIntegration\"=dword:00000001\n"
                                      "\"olPreferredCLIDLookup\"=dword:00000001\n\"webPopURL\"=\"http://crm/\"\n");
        CServiceConfig *config = CServiceConfig::GetInstance();
        {
            CSingleLock lock(&config->GetLock());
            config->GetTelephonyConfig().SetVoiceMessagingEnabled(true);
        }
        m_makeController = [this] {
            auto controller = std::make_unique<CContactRecordingController>();
            m_controller = controller.get();
            return controller;
        };
        ASSERT_TRUE(OpenWithCom());
    }

    // Runs `calls` on a thread of its own, as the socket reader thread calls the window.
    void OnControllerThread(const std::function<void(CTestMainWindow &)> &calls)
    {
        std::thread controller([&] { calls(*m_window); });
        controller.join();
    }

    CQXContact m_contact;
    SUserProfile m_profile;
    CContactRecordingController *m_controller = nullptr;
};

TEST_F(MainWindowPopupRulesTest, TheContactButtonOpensTheCallersContactAndThePopupStays)
{
    CQXContact bob;
    bob.SetFullName(u"Bob");
    bob.SetAttribute("DefaultPhone", "5550");
    CQXContact withheld;
    withheld.SetFullName(u"Number Withheld");
    OnControllerThread([&](CTestMainWindow &window) {
        window.OnCallAdded("call-1", 1, &bob, kTerminating, &m_profile);
        window.OnCallAdded("call-2", 1, &withheld, kTerminating, &m_profile);
    });
    CComPtr<IPopupControlTest> first = PopupOf("call-1");
    CComPtr<IPopupControlTest> second = PopupOf("call-2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Click("call-1", 1, 0, 75.0f, 10.0f), S_OK);
    EXPECT_EQ(second->Click("call-2", 1, 0, 75.0f, 10.0f), S_OK) << "no number: no contact to open";
    EXPECT_EQ(m_controller->Opened(), std::vector<std::string>{"|Bob|5550"});
    EXPECT_EQ(PopupCount(), 2u);
    const std::string log = LogText();
    EXPECT_NE(log.find("VCard. Calling popup->GetContact"), std::string::npos);
    EXPECT_NE(log.find("VCard. Got oContact. Now calling OpenVCard"), std::string::npos);
    EXPECT_NE(log.find("V Card button is disabled. Returning"), std::string::npos);
}

// Voice mail is offered only for a call that rings here as the terminating party; two popups
// shown together keep their own buttons.
TEST_F(MainWindowPopupRulesTest, TwoPopupsWithDifferentVoiceMailButtonsEachKeepTheirOwn)
{
    OnControllerThread([&](CTestMainWindow &window) {
        window.OnCallAdded("call-vm", 1, &m_contact, kTerminating, &m_profile);
        window.OnCallAdded("call-other", 1, &m_contact, 0, &m_profile);
    });
    CComPtr<IPopupControlTest> withVoiceMail = PopupOf("call-vm");
    CComPtr<IPopupControlTest> without = PopupOf("call-other");
    ASSERT_TRUE(withVoiceMail && without);
    EXPECT_EQ(without->Click("call-other", 1, 0, 12.0f, 9.0f), S_OK);
    EXPECT_NE(LogText().find("Voice Mail button is disabled. Returning"), std::string::npos);
    EXPECT_TRUE(CallsOf(without, kClose).empty());
    EXPECT_EQ(withVoiceMail->Click("call-vm", 1, 0, 12.0f, 9.0f), S_OK);
    EXPECT_EQ(CallsOf(withVoiceMail, kClose).size(), 1u) << "transferred to voice mail and closed";
    EXPECT_EQ(PopupCount(), 1u);
}

TEST_F(MainWindowPopupRulesTest, ASecondRingOfTheSameCallReplacesItsPopup)
{
    m_contact.SetFullName(u"Bob");
    OnControllerThread([&](CTestMainWindow &window) { window.OnCallAdded("call-1", 1, &m_contact, 0, &m_profile); });
    CComPtr<IPopupControlTest> first = PopupOf("call-1");
    ASSERT_TRUE(first);
    OnControllerThread([&](CTestMainWindow &window) { window.OnCallAdded("call-1", 7, &m_contact, 0, &m_profile); });
    CComPtr<IPopupControlTest> second = PopupOf("call-1");
    ASSERT_TRUE(second);
    EXPECT_NE(first.p(), second.p());
    EXPECT_EQ(PopupCount(), 1u);
    EXPECT_EQ(CallsOf(first, kClose).size(), 1u) << "the older popup is closed";
    EXPECT_EQ(CallsOf(second, kShow).size(), 1u);

    // Not ringing any more: the one popup closes and the call leaves nothing behind.
    OnControllerThread([&](CTestMainWindow &window) { window.OnCallAdded("call-1", 2, &m_contact, 0, &m_profile); });
    EXPECT_EQ(PopupCount(), 0u);
    EXPECT_EQ(CallsOf(second, kClose).size(), 1u);
}

TEST_F(MainWindowPopupRulesTest, AStaleCloseLeavesANewerPopupAlone)
{
    OnControllerThread([&](CTestMainWindow &window) {
        window.OnCallAdded("call-1", 1, &m_contact, 2, &m_profile);
        window.OnCallAdded("call-2", 1, &m_contact, 2, &m_profile);
    });
    CCallPopup *first = nullptr;
    CCallPopup *second = nullptr;
    std::uint64_t firstSerial = 0, secondSerial = 0;
    OnWindow([&](CTestMainWindow &window) {
        first = window.GetPopupManager().FindByCallId("call-1", &firstSerial);
        second = window.GetPopupManager().FindByCallId("call-2", &secondSerial);
    });
    ASSERT_TRUE(first && second);
    CComPtr<IPopupControlTest> secondControl = PopupOf("call-2");

    // The first popup closes twice (a click and the controller's close crossing).
    ::SendMessage(m_hwnd, CMainDialog::WM_CLOSEPOPUP, firstSerial, reinterpret_cast<LPARAM>(first));
    ::SendMessage(m_hwnd, CMainDialog::WM_CLOSEPOPUP, firstSerial, reinterpret_cast<LPARAM>(first));
    // A close that names the address the second popup now has, with the closed popup's serial.
    ::SendMessage(m_hwnd, CMainDialog::WM_CLOSEPOPUP, firstSerial, reinterpret_cast<LPARAM>(second));
    EXPECT_EQ(PopupCount(), 1u);
    EXPECT_TRUE(CallsOf(secondControl, kClose).empty());
    ::SendMessage(m_hwnd, CMainDialog::WM_SHOWPOPUP, firstSerial, reinterpret_cast<LPARAM>(second));
    EXPECT_EQ(CallsOf(secondControl, kShow).size(), 1u) << "a stale show does nothing either";

    // Call ids match ignoring case.
    OnControllerThread([&](CTestMainWindow &window) { window.OnCallUpdated("CALL-2", 2, nullptr, "5550"); });
    EXPECT_EQ(PopupCount(), 0u);
}

// The controller's thread adds, updates and removes calls while clicks on the popups arrive on
// the window's thread: every popup ends closed and deleted exactly once.
TEST_F(MainWindowPopupRulesTest, CallsAndClicksRacingLeaveNoPopupBehind)
{
    constexpr int kRounds = 60;
    constexpr int kCalls = 4;
    std::atomic<bool> done{false};
    std::thread controller([&] {
        CQXContact contact;
        contact.SetFullName(u"Racer");
        contact.SetAttribute("DefaultPhone", "5550");
        for (int round = 0; round < kRounds; ++round) {
            const std::string callId = "call-" + std::to_string(round % kCalls);
            m_window->OnCallAdded(callId, 1, &contact, kTerminating, &m_profile);
            m_window->OnCallUpdated(callId, round % 2 ? 3 : 7, nullptr, "5550");
            if (round % 3 == 0)
                m_window->OnCallRemoved("call-" + std::to_string((round + 1) % kCalls));
        }
        done = true;
    });
    const float places[][2] = {{150, 60}, {235, 10}, {105, 10}, {12, 9}};
    for (int click = 0; !done || click < 8; ++click) {
        std::vector<std::pair<std::string, CComPtr<IPopupControlTest>>> controls;
        for (int call = 0; call < kCalls; ++call) {
            const std::string callId = "call-" + std::to_string(call);
            if (CComPtr<IPopupControlTest> test = PopupOf(callId))
                controls.emplace_back(callId, test);
        }
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const auto &place = places[(click + i) % std::size(places)];
            // A popup closed meanwhile hears its click no more.
            controls[i].second->Click(controls[i].first, 1, 0, place[0], place[1]);
        }
    }
    controller.join();
    OnControllerThread([&](CTestMainWindow &window) {
        for (int call = 0; call < kCalls; ++call)
            window.OnCallRemoved("call-" + std::to_string(call));
    });
    EXPECT_EQ(PopupCount(), 0u);
    OnWindow([](CTestMainWindow &window) { EXPECT_EQ(window.GetDlgItem(1016), nullptr); });
}

} // namespace
} // namespace main_window_test
