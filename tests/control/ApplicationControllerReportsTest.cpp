// What the application controller reports of the line and the services, logged in to the
// simulator over TLS: the calls the server pushes reach the popups (ITelephonyCallback) and the
// clients (IToolbarController) in the order the switchboard changes; a service change the
// server refuses gives one message.

#include "tests/control/ApplicationControllerFixture.h"

#include "control/ControllerTexts.h"
#include "control/SwitchboardModel.h"
#include "core/CallUpdateEvent.h"
#include "testing/telephony_server/KTPEvents.h"

#include <algorithm>

using namespace control_tests;
using testing_support::Eventually;
using testing_telephony::CallControlInfoDocument;
using testing_telephony::CallUpdateDocument;
using testing_telephony::SCallUpdate;

namespace {

// Only the id and the state vary; the fixed number 5550 reappears in the expected records. The
// tests below push state 1 for ringing, 2 for answered and 5 for ended.
std::string CallDocument(const std::string &callId, int state)
{
    return CallUpdateDocument(SCallUpdate{callId, state, 0, "5550", "", "Bob", 0});
}

} // namespace

// The pushed state is not always the one reported: a first 1 is told as 8, a repeated 1 as 7,
// while 2 is passed on as it is. State 5 is told as a removal instead of an update.
TEST_F(ApplicationControllerTest, ARingingCallIsReportedFromItsFirstRingToItsRemoval)
{
    LogIn();
    ASSERT_TRUE(m_server->Push(CallDocument("call-1", 1)));
    // It rings here: the popup and the clients hear of it.
    ASSERT_TRUE(m_record.WaitFor("TelephonyAddCall(call-1, 8, 5550, 0)"));
    // The OnCall records come from the popups and the Telephony ones from the clients. Counting
    // right after the wait for the client's record requires that the popups were told first.
    EXPECT_EQ(m_record.Count("OnCallAdded(call-1, 8, 0)"), 1u);

    // Alerting again while it rang here: the popup is shown again with the update.
    ASSERT_TRUE(m_server->Push(CallDocument("call-1", 1)));
    ASSERT_TRUE(m_record.WaitFor("TelephonyUpdateCall(call-1, 7, 5550)"));
    // A repeated ring gives the popups two notices, an add that shows the call again and an
    // update, whereas the clients get the update alone.
    EXPECT_EQ(m_record.Count("OnCallAdded(call-1, 7, 0)"), 1u);
    EXPECT_EQ(m_record.Count("OnCallUpdated(call-1, 7, 5550)"), 1u);

    ASSERT_TRUE(m_server->Push(CallDocument("call-1", 2)));
    ASSERT_TRUE(m_record.WaitFor("TelephonyUpdateCall(call-1, 2, 5550)"));
    EXPECT_EQ(m_record.Count("OnCallAdded(call-1, 2, 0)"), 0u) << "an answered call shows no popup";

    ASSERT_TRUE(m_server->Push(CallControlInfoDocument({"call-1", 4})));
    ASSERT_TRUE(m_record.WaitFor("TelephonyCallControlInfo(call-1, 4)"));

    ASSERT_TRUE(m_server->Push(CallDocument("call-1", 5)));
    // The flag is true because no other call remains; the next test gets false while call-2 is
    // still there.
    ASSERT_TRUE(m_record.WaitFor("TelephonyRemoveCall(call-1, true)"));
    EXPECT_EQ(m_record.Count("OnCallRemoved(call-1)"), 1u);
    // Ending the last call normally is told as a removal only; clearing the switchboard belongs to
    // a lost connection.
    EXPECT_EQ(m_record.Count("TelephonyClearSwitchboard"), 0u);
}

TEST_F(ApplicationControllerTest, RemovingOneOfTwoCallsLeavesTheOtherShown)
{
    LogIn();
    ASSERT_TRUE(m_server->Push(CallDocument("call-1", 2)));
    ASSERT_TRUE(m_server->Push(CallDocument("call-2", 2)));
    // The pushes travel in order over one connection, so once call-2 is reported call-1 is on the
    // switchboard too.
    ASSERT_TRUE(m_record.WaitFor("TelephonyAddCall(call-2, 2, 5550, 0)"));
    ASSERT_TRUE(m_server->Push(CallDocument("call-1", 5)));
    ASSERT_TRUE(m_record.WaitFor("TelephonyRemoveCall(call-1, false)"));
}

TEST_F(ApplicationControllerTest, ALostConnectionRemovesEveryCallThenClearsTheSwitchboard)
{
    LogIn();
    ASSERT_TRUE(m_server->Push(CallDocument("call-1", 2)));
    ASSERT_TRUE(m_server->Push(CallDocument("call-2", 3)));
    ASSERT_TRUE(m_record.WaitFor("TelephonyAddCall(call-2, 3, 5550, 0)"));

    m_server->DropConnections();
    // The clear is told after the removals, so waiting for it ensures that both are already
    // recorded.
    ASSERT_TRUE(m_record.WaitFor("TelephonyClearSwitchboard"));
    const std::vector<std::string> calls = m_record.Calls("Telephony");
    // Stepping back three entries stays within the vector: the two adds and the clear alone make
    // three. Both removals carry true here, even the one for call-1, which is told before
    // call-2's.
    const std::vector<std::string> last(calls.end() - 3, calls.end());
    EXPECT_EQ(last, (std::vector<std::string>{"TelephonyRemoveCall(call-1, true)", "TelephonyRemoveCall(call-2, true)",
                                              "TelephonyClearSwitchboard"}));
    EXPECT_EQ(m_record.Count("OnCallRemoved(call-1)"), 1u);
    EXPECT_EQ(m_record.Count("OnCallRemoved(call-2)"), 1u);
}

TEST_F(ApplicationControllerTest, ADetachedAutomationObjectHearsOfNoCall)
{
    LogIn();
    // Detaching stops only the client notices. The popups are still told, so their records serve
    // as the signal that each push has been handled.
    m_controller->SetToolbarController(nullptr);
    ASSERT_TRUE(m_server->Push(CallDocument("call-1", 1)));
    ASSERT_TRUE(m_record.WaitFor("OnCallAdded(call-1, 8, 0)"));
    ASSERT_TRUE(m_server->Push(CallDocument("call-1", 5)));
    ASSERT_TRUE(m_record.WaitFor("OnCallRemoved(call-1)"));
    EXPECT_TRUE(m_record.Calls("Telephony").empty());
}

TEST_F(ApplicationControllerTest, ARefusedServiceChangeGivesOneMessage)
{
    LogIn();
    // The refusal has to be in place before EnableDND sends its request. EnableDND still returns
    // true, as the server's answer arrives later and shows up only as the message.
    m_server->Scenario().ServiceModify().FailService("UserDoNotDisturbModifyRequest", "[Error 4410] Not allowed");
    ASSERT_TRUE(m_controller->GetServiceController().EnableDND());
    SServiceFlags dnd;
    dnd[SERVICE_INDEX_DND] = true;
    // The bracketed error number is dropped from the server's text: "[Error 4410] Not allowed" is
    // shown as "Not allowed".
    const std::string message = "ShowMessageWithMore(" + FormatServiceError(dnd) + ", Not allowed, 1)";
    ASSERT_TRUE(m_record.WaitFor(message)) << testing::PrintToString(m_record.Calls("Show"));
    // Calls matches by prefix, so this also counts ShowMessageWithMore and rules out a second,
    // plain message.
    EXPECT_EQ(m_record.Calls("ShowMessage").size(), 1u);
}

TEST_F(ApplicationControllerTest, ProfileUpdatesFillTheTelephonyRecordAndReachTheClients)
{
    using testing_telephony::ProfileUpdateDocument;
    using testing_telephony::SProfileUpdate;
    // Counts the do-not-disturb reads the server has received so far, so that a new read shows as
    // a difference from an earlier count.
    const auto dndReads = [&] {
        const std::vector<std::string> received = m_server->Received();
        return std::count_if(received.begin(), received.end(), [](const std::string &document) {
            return document.find("UserDoNotDisturbGetRequest") != std::string::npos;
        });
    };
    LogIn();
    // The log-in reads every service once, after it has told of their state: that read is
    // counted before the profile's own.
    ASSERT_TRUE(m_server->WaitForReceived("UserDoNotDisturbGetRequest"));
    // One profile object is changed and pushed three times, so the capabilities set here stay true
    // in the later pushes.
    SProfileUpdate profile;
    profile.voiceMessaging = true;
    profile.callLogs = true;
    // The first: the user's capabilities.
    ASSERT_TRUE(m_server->Push(ProfileUpdateDocument(profile)));
    // The first argument tells whether messages are waiting, the second whether voice messaging is
    // available: no message yet, but the capability is there.
    ASSERT_TRUE(m_record.WaitFor("VoiceMailUpdated(false, true)"));
    EXPECT_EQ(m_record.Count("ServiceConfigChanged(12, 2)"), 1u) << "call logs announced while logged in to services";
    EXPECT_TRUE(m_controller->IsCallLogsEnabled());
    EXPECT_TRUE(m_controller->IsVoiceMessagingAvailable());

    // A later one with an indication reads that service again.
    const auto readsBefore = dndReads();
    // The flag makes the controller ask the server for the service's state, so exactly one more
    // request is expected.
    profile.dnd = true;
    ASSERT_TRUE(m_server->Push(ProfileUpdateDocument(profile)));
    ASSERT_TRUE(Eventually([&] { return dndReads() == readsBefore + 1; }));

    // Message waiting.
    profile.dnd = false;
    // With dnd off again, message waiting is the only indication in this push, and the first
    // argument of the notice turns from false to true.
    profile.hasVoiceMessages = true;
    ASSERT_TRUE(m_server->Push(ProfileUpdateDocument(profile)));
    ASSERT_TRUE(m_record.WaitFor("VoiceMailUpdated(true, true)"));
}

TEST_F(ApplicationControllerTest, SubjectsAndEventsTheControllerDoesNotHandleChangeNothing)
{
    StartController();
    // Starting the controller may leave records of its own; clearing them makes the final check
    // cover the Update calls alone.
    m_record.Clear();
    const struct {
        int subject;
        int updateType;
    } cases[] = {{0, 0}, {10, 0}, {CSwitchboardModel::kSubjectId, 2}, {CSwitchboardModel::kSubjectId, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subject);
        CCallUpdateEvent event;
        event.SetUpdateType(c.updateType);
        event.SetCallId("call-1");
        m_controller->Update(c.subject, &event);
    }
    EXPECT_TRUE(m_record.Calls().empty()) << testing::PrintToString(m_record.Calls());
}

TEST_F(ApplicationControllerTest, TheContactControllersNoticeMarksTheSpeedDialsUnavailable)
{
    SeedSettings();
    StartController();
    // The notice is called directly, so no server or login is needed.
    m_controller->OnSpeedDialsUnavailable();
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        // The service configuration is a shared instance, so its lock is held while the states are
        // read and reset.
        CSingleLock lock(&config->GetLock());
        EXPECT_EQ(config->GetSpeedDialConfig().GetFirstState(), 'D');
        EXPECT_EQ(config->GetSpeedDialConfig().GetSecondState(), 'D');
        // The instance outlives this test's controller; without the reset, later tests in the same
        // process would find the speed dials still marked 'D'.
        config->GetSpeedDialConfig().Reset();
    }
}
