// The call controller against the telephony server simulator: events pushed by the server drive
// the switchboard and the telephony model; the user's call operations go out as callAction
// documents.

#include "CallControllerRig.h"
#include "connection/KTPCallControlInfoMsg.h"
#include "connection/KTPCallUpdateMessage.h"
#include "connection/KTPServerStatusRequest.h"
#include "control/TelephonyAdapter.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "testing/support/StateRootFixture.h"

#include <algorithm>
#include <functional>

using control_tests::ActionDocument;
using control_tests::CCallRig;
using testing_telephony::ProfileUpdateDocument;
using testing_telephony::SessionUpdateDocument;

namespace {

// Each value is a bit of its own, so a callControlInfo can allow several operations at once:
// kAnswer | kHold is 6. The same bits name the operation in IsActionPending and IsControlAllowed.
enum { kAnswer = 2, kHold = 4, kRetrieve = 8 };

class CallControllerTest : public control_tests::LoggedTest {
protected:
    // Sends a marker action and checks that it is the only action since `before`: nothing else
    // went out in between.
    static void ExpectNothingSentSince(CCallRig &rig, size_t before)
    {
        // That nothing was sent cannot be waited for, so a ConfRelease is sent, which needs no
        // call. The simulator keeps the documents in order, so anything sent earlier would stand
        // at position before + 1 in its place. The marker counts as an action too: after a check
        // with 0, the next real action is number 2.
        ASSERT_TRUE(rig.controller.ReleaseConference());
        EXPECT_EQ(rig.WaitAction(before + 1), ActionDocument("ConfRelease", {}));
        EXPECT_EQ(rig.Actions().size(), before + 1);
    }
};

TEST_F(CallControllerTest, ARingingCallIsAnsweredOnlyOnceTheServerAllowsIt)
{
    CCallRig rig;
    rig.Push(rig.server.Scenario().Calls().IncomingCall("5551", "Ann"));
    std::shared_ptr<CCallNode> call = rig.controller.FindCall("call-1");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->GetState(), 8);
    // Type 3 is the event for a call added to the switchboard.
    ASSERT_EQ(rig.calls.Types(), (std::vector<int>{3}));
    EXPECT_EQ(rig.calls.Events()[0].state, 8);

    // Returns true although nothing goes out yet: the wish is kept with the call as a pending
    // action until the server allows answering.
    EXPECT_TRUE(rig.controller.Answer("call-1"));
    EXPECT_TRUE(call->IsActionPending(kAnswer));
    ExpectNothingSentSince(rig, 0);

    // The allowing callControlInfo answers; the simulator's answer makes the call active.
    rig.Push(testing_telephony::CallControlInfoDocument({"call-1", kAnswer | kHold}), 1);
    // Number 2, because the marker of the check above was number 1.
    EXPECT_EQ(rig.WaitAction(2), ActionDocument("Answer", {"call-1"}));
    EXPECT_FALSE(call->IsActionPending(kAnswer));
    EXPECT_EQ(call->GetState(), 2);
    // Allowing the same operations again must not send a second Answer. The pending mark was
    // cleared by the first, so the count stays at the marker and one Answer.
    rig.PushControls("call-1", kAnswer | kHold);
    EXPECT_EQ(rig.Actions().size(), 2u);
}

TEST_F(CallControllerTest, AutoAnswerAnswersALocallyAlertingCallAsSoonAsItMay)
{
    CCallRig rig;
    rig.controller.SetAutoAnswer(true);
    rig.Push(rig.server.Scenario().Calls().IncomingCall("5551", "Ann"));
    // Allows holding but not answering, so automatic answering has to go on waiting. It must look
    // at the answer bit, not at the mere arrival of a callControlInfo.
    rig.PushControls("call-1", kHold);
    ExpectNothingSentSince(rig, 0);
    // The extra 1 makes Push wait for the simulator's answer to the Answer action as well as for
    // the pushed document.
    rig.Push(testing_telephony::CallControlInfoDocument({"call-1", kAnswer}), 1);
    EXPECT_EQ(rig.WaitAction(2), ActionDocument("Answer", {"call-1"}));
    EXPECT_EQ(rig.Actions().size(), 2u);
}

TEST_F(CallControllerTest, APendingHoldAndRetrieveArePerformedWhenAllowed)
{
    CCallRig rig;
    rig.PushCall("c-1", 2);
    // Without this document the state alone would allow Hold at once, as the hold row of
    // CallActionDocuments shows. Flags of 0 forbid both operations and force them to wait.
    rig.PushControls("c-1", 0);
    EXPECT_TRUE(rig.controller.Hold("c-1"));
    // A second wish does not replace the first; both stay pending on the same call.
    EXPECT_TRUE(rig.controller.Retrieve("c-1"));
    ExpectNothingSentSince(rig, 0);
    // One document frees both wishes, and they go out in a fixed order, Hold before Retrieve.
    // Retrieving has no action name of its own: it is sent as Answer.
    rig.PushControls("c-1", kHold | kRetrieve);
    EXPECT_EQ(rig.WaitAction(2), ActionDocument("Hold", {"c-1"}));
    EXPECT_EQ(rig.WaitAction(3), ActionDocument("Answer", {"c-1"}));
}

// Golden callAction documents: each row prepares the line, performs one operation and checks
// the one document that went out.
TEST_F(CallControllerTest, CallActionDocuments)
{
    using Prepare = std::function<void(CCallRig &)>;
    using Act = std::function<bool(CCallController &)>;
    const auto twoActive = [](CCallRig &rig) {
        rig.PushCall("c-1", 2);
        rig.PushCall("c-2", 2);
    };
    // The calls are pushed before the session update that names them, so the controller already
    // knows both when it learns that they form a conference.
    const auto conference = [twoActive](CCallRig &rig) {
        twoActive(rig);
        rig.Push(SessionUpdateDocument({std::nullopt, "Active", {"c-1", "c-2"}}));
    };
    // Gives back a step to be run later, so type and custom are captured by value; references
    // would dangle once this lambda has returned. In the rows, type 0 takes the number from the
    // profile, 2 takes the custom one, and 5 gives no number.
    const auto voiceMail = [](int type, const std::string &custom = "") {
        return [type, custom](CCallRig &rig) {
            rig.provider.options.GetGeneralConfig().SetDialVoiceMailType(type);
            rig.provider.options.GetGeneralConfig().SetCustomVoiceMailNumber(custom);
        };
    };
    // Captures by value for the same reason: the strings passed in are gone by the time the step
    // runs.
    const auto profile = [](const std::string &extension, const std::string &phone, bool nWay = false) {
        return [=](CCallRig &rig) {
            testing_telephony::SProfileUpdate update;
            update.extension = extension;
            update.phone = phone;
            update.nWayCall = nWay;
            rig.Push(ProfileUpdateDocument(update));
        };
    };
    struct SCase {
        const char *name;
        // Steps run in this order on a new rig before the operation, so a later step can build on
        // the calls of an earlier one.
        std::vector<Prepare> prepare;
        Act act;
        std::string expected;
    };
    // Some rows show a choice. With both 4567 and a phone number in the profile, voice mail dials
    // the extension; the phone is used when the extension is empty. Without a voice mail number,
    // Dial still goes out, with no parameter. A transfer without an id picks c-2, the later of the
    // two active calls, and passes over the held c-3. In a conference, holding or retrieving one
    // call names all its calls. Releasing and the consulted transfer work with ids the controller
    // has not seen.
    const SCase cases[] = {
        {"dial",
         {},
         [](CCallController &c) { return c.Dial("(555) 1234"); },
         ActionDocument("Dial", {}, "(555) 1234")},
        {"voice mail, extension",
         {voiceMail(0), profile("4567", "+41441234567")},
         [](CCallController &c) { return c.Dial(""); },
         ActionDocument("Dial", {}, "4567")},
        {"voice mail, phone",
         {voiceMail(0), profile("", "+41441234567")},
         [](CCallController &c) { return c.Dial(""); },
         ActionDocument("Dial", {}, "+41441234567")},
        {"voice mail, custom",
         {voiceMail(2, "*86")},
         [](CCallController &c) { return c.Dial(""); },
         ActionDocument("Dial", {}, "*86")},
        {"voice mail, none",
         {voiceMail(5, "*86")},
         [](CCallController &c) { return c.Dial(""); },
         ActionDocument("Dial", {})},
        {"redial", {}, [](CCallController &c) { return c.Redial(); }, ActionDocument("Redial", {})},
        {"answer",
         {[](CCallRig &rig) { rig.PushCall("c-1", 1, 0); },
          [](CCallRig &rig) { rig.PushControls("c-1", kAnswer); }},
         [](CCallController &c) { return c.Answer("c-1"); },
         ActionDocument("Answer", {"c-1"})},
        {"hold",
         {twoActive},
         [](CCallController &c) { return c.Hold("c-2"); },
         ActionDocument("Hold", {"c-2"})},
        {"hold in a conference",
         {conference},
         [](CCallController &c) { return c.Hold("c-2"); },
         ActionDocument("ConfHold", {"c-1", "c-2"})},
        {"retrieve",
         {twoActive},
         [](CCallController &c) { return c.Retrieve("c-1"); },
         ActionDocument("Answer", {"c-1"})},
        {"retrieve in a conference",
         {conference},
         [](CCallController &c) { return c.Retrieve("c-1"); },
         ActionDocument("ConfAnswer", {"c-1", "c-2"})},
        {"transfer",
         {twoActive},
         [](CCallController &c) { return c.Transfer("c-1", "5553"); },
         ActionDocument("Xfer", {"c-1"}, "5553")},
        {"transfer without id",
         {twoActive, [](CCallRig &rig) { rig.PushCall("c-3", 3); }},
         [](CCallController &c) { return c.Transfer("", "5553"); },
         ActionDocument("Xfer", {"c-2"}, "5553")},
        {"transfer without number",
         {twoActive},
         [](CCallController &c) { return c.Transfer("c-1", ""); },
         ActionDocument("Xfer", {"c-2"})},
        {"consulted transfer",
         {},
         [](CCallController &c) { return c.TransferConsulted("c-1", "c-2"); },
         ActionDocument("XferConsult", {"c-1", "c-2"})},
        {"transfer to voice mail",
         {voiceMail(2, "8000")},
         [](CCallController &c) { return c.TransferToVoiceMail("c-1"); },
         ActionDocument("XferVM", {"c-1"}, "8000")},
        {"release",
         {},
         [](CCallController &c) { return c.Release("c-1"); },
         ActionDocument("Release", {"c-1"})},
        {"release the conference",
         {},
         [](CCallController &c) { return c.ReleaseConference(); },
         ActionDocument("ConfRelease", {})},
        {"start a conference",
         {twoActive, [](CCallRig &rig) { rig.PushCall("c-3", 3); }},
         [](CCallController &c) {
             // The row returns true itself to fit Act, so here the document alone decides. It must
             // also name c-3, which is on hold in state 3.
             c.Conference("c-1");
             return true;
         },
         ActionDocument("ConfStart", {"c-1", "c-2", "c-3"})},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts with no actions received, so the operation's document is number 1, and
        // an action sent by a preparing step would be caught in its place.
        CCallRig rig;
        for (const Prepare &prepare : c.prepare)
            prepare(rig);
        EXPECT_TRUE(c.act(rig.controller));
        EXPECT_EQ(rig.WaitAction(1), c.expected);
    }
}

TEST_F(CallControllerTest, TheVoicePortalExtensionComesFromTheServersAnswer)
{
    CCallRig rig;
    SetServiceProviderId("Provider1");
    SetGroupId("Group1");
    rig.zri.SetSessionId("127,0,0,1,42");
    rig.controller.SetZRIManager(&rig.zri);
    // With type 1 the voice mail number is the portal extension, which the controller has to fetch
    // from the server first.
    rig.provider.options.GetGeneralConfig().SetDialVoiceMailType(1);
    rig.controller.RequestVoicePortal();
    // Nothing was pushed on this rig, so the first document handled is the answer to the request.
    // Reading the extension before that would race with the reader thread.
    rig.WaitHandled(1);
    EXPECT_EQ(rig.controller.GetTelephonyModel().GetVoicePortalExtension(), "8000");
    EXPECT_TRUE(rig.controller.Dial(""));
    EXPECT_EQ(rig.WaitAction(1), ActionDocument("Dial", {}, "8000"));
}

TEST_F(CallControllerTest, AddingToAConferenceSendsConfAddThenOneConfAnswer)
{
    CCallRig rig;
    testing_telephony::SProfileUpdate profile;
    // Lets the conference grow beyond two calls; without it the third call would be refused, as
    // the next test shows.
    profile.nWayCall = true;
    rig.Push(ProfileUpdateDocument(profile));
    rig.PushCall("c-1", 2);
    rig.PushCall("c-2", 2);
    rig.PushCall("c-3", 2);
    rig.Push(SessionUpdateDocument({std::nullopt, "Active", {"c-1", "c-2"}}));
    rig.controller.Conference("c-2"); // already in it: nothing
    rig.controller.Conference("c-3");
    EXPECT_EQ(rig.WaitAction(1), ActionDocument("ConfAdd", {"c-3"}));
    // Names only the added call, not the ones already in the conference.
    EXPECT_EQ(rig.WaitAction(2), ActionDocument("ConfAnswer", {"c-3"}));
    // The marker has to be the third action. That covers both the call that was already in the
    // conference, which must send nothing, and a second ConfAnswer.
    ExpectNothingSentSince(rig, 2);
}

TEST_F(CallControllerTest, ConferenceNeedsTwoCallsAndNWayCallingBeyondTwo)
{
    CCallRig rig;
    rig.PushCall("c-1", 2);
    // With a single call on the line there is nobody to confer with, so no document may go out.
    rig.controller.Conference("c-1");
    rig.PushCall("c-2", 2);
    rig.PushCall("c-3", 2);
    // No profile was pushed on this rig, so n-way calling is still off when the third call is to
    // be added.
    rig.Push(SessionUpdateDocument({std::nullopt, "Active", {"c-1", "c-2"}}));
    rig.controller.Conference("c-3"); // a third party needs n-way calling
    ExpectNothingSentSince(rig, 0);
}

TEST_F(CallControllerTest, RefusedOperationsSendNothing)
{
    CCallRig rig;
    // c-1 is known and active, so the rows that name it are refused for what else is missing: the
    // second call id, or a voice mail number.
    rig.PushCall("c-1", 2);
    const std::function<bool(CCallController &)> refused[] = {
        [](CCallController &c) { return c.Dial("abc"); },
        [](CCallController &c) { return c.Answer("nope"); },
        [](CCallController &c) { return c.Hold("nope"); },
        [](CCallController &c) { return c.Hold(""); },
        [](CCallController &c) { return c.Retrieve("nope"); },
        [](CCallController &c) { return c.TransferConsulted("c-1", ""); },
        [](CCallController &c) { return c.TransferToVoiceMail("c-1"); }, // no voice mail number
        [](CCallController &c) { return c.Release(""); },
    };
    for (const auto &act : refused)
        EXPECT_FALSE(act(rig.controller));
    rig.PushCall("c-1", 0); // released: no active call left to transfer
    EXPECT_FALSE(rig.controller.Transfer("", "5553"));
    // Must come before the KTP manager is taken away, because the marker itself is an action that
    // needs it.
    ExpectNothingSentSince(rig, 0);

    rig.controller.SetKTPManager(nullptr);
    EXPECT_FALSE(rig.controller.Dial("5551"));
    EXPECT_FALSE(rig.controller.Redial());
    rig.sockets.Close();
    // A controller that was given no managers at all must refuse as well, and its voice mail
    // number is empty.
    CCallController unbound;
    EXPECT_FALSE(unbound.Dial("5551"));
    EXPECT_EQ(unbound.GetVoiceMailNumber(), "");
}

TEST_F(CallControllerTest, TheAdapterPreparesDialledAndTransferNumbers)
{
    struct SCase {
        bool transfer;
        std::string number;
        std::string sent; // "" when nothing is sent
    };
    // Called with the prefix 9 and the length 5. 4567 goes out as it is, while 555-1234 loses its
    // hyphen and gets the 9; a number with a plus gets no prefix. Transfers keep the punctuation:
    // the same 555-1234 is sent as 9555-1234. In 123x45 the part from the x on is dropped, but
    // with two of them, as in 1-2x3x4, it is kept.
    const SCase cases[] = {
        {false, "4567", "4567"},
        {false, "555-1234", "95551234"},
        {false, "+41 44 123 45 67", "+41441234567"},
        {false, "123x45", "123"},
        {false, "1-2x3x4", "12x3x4"},
        {false, "abc", ""},
        {false, "", "*86"},
        {true, "4567", "4567"},
        {true, "555-1234", "9555-1234"},
        {true, "+4930123456", "+4930123456"},
        {true, "abc", ""},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE((c.transfer ? "transfer " : "dial ") + c.number);
        CCallRig rig;
        // The custom number is what the row with an empty dialled number must send, *86, without
        // the prefix.
        rig.provider.options.GetGeneralConfig().SetDialVoiceMailType(2);
        rig.provider.options.GetGeneralConfig().SetCustomVoiceMailNumber("*86");
        CTelephonyAdapter adapter;
        adapter.SetCallController(&rig.controller);
        const bool sent =
            c.transfer ? adapter.Transfer("9", 5, "c-1", c.number) : adapter.Dial("9", 5, c.number);
        // The adapter's result must agree with what really went out, so a refused number returns
        // false and sends nothing.
        EXPECT_EQ(sent, !c.sent.empty());
        if (c.sent.empty())
            ExpectNothingSentSince(rig, 0);
        else if (c.transfer)
            EXPECT_EQ(rig.WaitAction(1), ActionDocument("Xfer", {"c-1"}, c.sent));
        else
            EXPECT_EQ(rig.WaitAction(1), ActionDocument("Dial", {}, c.sent));
    }
}

TEST_F(CallControllerTest, ADialledCallAlertsRemotelyThenBecomesActiveAndIsHeldAndReleased)
{
    CCallRig rig;
    CTelephonyAdapter adapter;
    adapter.SetCallController(&rig.controller);
    // Taken before dialling, so the waits below can count the simulator's answers: two for the
    // Dial, then one for each further operation.
    const int handled = rig.Handled();
    ASSERT_TRUE(adapter.Dial("9", 5, "4567"));
    // The events arrive on the reader thread, so the list may be read only after both documents
    // have been handled.
    rig.WaitHandled(handled + 2);
    std::vector<control_tests::SCallEvent> events = rig.calls.Events();
    // One call added and then one change to it: first state 7 while it rings at the other end,
    // then state 2 once active.
    ASSERT_EQ(rig.calls.Types(), (std::vector<int>{3, 0}));
    EXPECT_EQ(events[0].state, 7);
    EXPECT_EQ(events[1].state, 2);
    std::string history;
    // Index 0 is the call that became active last.
    adapter.GetActiveCallHistoryEntry(history, 0);
    EXPECT_EQ(history, "call-1");

    ASSERT_TRUE(adapter.Hold("call-1"));
    rig.WaitHandled(handled + 3);
    EXPECT_EQ(rig.controller.FindCall("call-1")->GetState(), 3);
    ASSERT_TRUE(adapter.Retrieve("call-1"));
    rig.WaitHandled(handled + 4);
    EXPECT_EQ(rig.controller.FindCall("call-1")->GetState(), 2);
    ASSERT_TRUE(adapter.Release("call-1"));
    rig.WaitHandled(handled + 5);
    EXPECT_EQ(rig.controller.GetCallCount(), 0);
    // Type 1 tells that the call was removed, which fits the count of 0 above.
    EXPECT_EQ(rig.calls.Types().back(), 1);
}

TEST_F(CallControllerTest, ConferenceStatesReachTheirCallsAndTheListEnds)
{
    CCallRig rig;
    rig.PushCall("c-1", 2);
    rig.PushCall("c-2", 2);
    // Drops the two events for the added calls, so the list below holds just what the session
    // update causes.
    rig.calls.Reset();
    rig.Push(SessionUpdateDocument({true, "Held", {"c-1", "c-2"}}));
    // One session document gives one event per call, as the conference's state is passed on to
    // each of its members.
    ASSERT_EQ(rig.calls.Types(), (std::vector<int>{0, 0}));
    EXPECT_EQ(rig.controller.FindCall("c-1")->GetState(), 3);
    EXPECT_EQ(rig.controller.FindCall("c-2")->GetState(), 3);

    // Removing one of two conference calls ends the conference.
    rig.PushCall("c-1", 0);
    // Starts with a value in it to show that the list is replaced and not added to; otherwise "x"
    // would still be there.
    std::vector<std::string> conference{"x"};
    rig.controller.GetConferenceCalls(conference);
    EXPECT_TRUE(conference.empty());

    rig.PushCall("c-3", 2);
    rig.Push(SessionUpdateDocument({std::nullopt, "Active", {"c-2", "c-3"}}));
    rig.controller.GetConferenceCalls(conference);
    EXPECT_EQ(conference, (std::vector<std::string>{"c-2", "c-3"}));
    // The server may also end the conference itself: the state Released empties the list although
    // the update still names both calls.
    rig.Push(SessionUpdateDocument({std::nullopt, "Released", {"c-2", "c-3"}}));
    rig.controller.GetConferenceCalls(conference);
    EXPECT_TRUE(conference.empty());
}

TEST_F(CallControllerTest, EndPointControlDecidesWhetherASecondCallIsAnswerable)
{
    for (bool epControl : {false, true}) {
        CCallRig rig;
        // Carries only the control setting, with no state and no calls, so no conference comes
        // into being.
        rig.Push(SessionUpdateDocument({epControl, std::nullopt, {}}));
        rig.PushCall("c-1", 2);
        rig.PushCall("c-2", 1, 0);
        // No callControlInfo was pushed, so the controller works out by itself what is allowed:
        // with one call active, a second one can be answered unless end point control is on.
        EXPECT_EQ(rig.controller.FindCall("c-2")->IsControlAllowed(kAnswer), !epControl);
    }
}

TEST_F(CallControllerTest, ProfileUpdatesTellCapabilitiesOnceThenIndicationsAndMessageWaiting)
{
    CCallRig rig;
    testing_telephony::SProfileUpdate first;
    first.firstName = "Ann";
    first.extension = "4567";
    first.voiceMessaging = true;
    first.callLogs = true;
    first.nWayCall = true;
    rig.Push(ProfileUpdateDocument(first));
    std::vector<CTelephonyModelUpdated> events = rig.telephony.Events();
    // The first profile is told as type 0, and that event carries the capabilities.
    ASSERT_EQ(rig.telephony.Types(), (std::vector<int>{0}));
    EXPECT_TRUE(events[0].IsVoiceMessagingEnabled());
    EXPECT_TRUE(events[0].IsCallLogsAvailable());
    EXPECT_TRUE(events[0].IsNWayCallEnabled());
    EXPECT_FALSE(events[0].IsThreeWayCallEnabled());
    EXPECT_EQ(rig.controller.GetUserProfile().firstName, "Ann");

    // Sets no name, and the name from the first profile must survive it.
    testing_telephony::SProfileUpdate later;
    later.cfa = true;
    later.hasVoiceMessages = true;
    rig.Push(ProfileUpdateDocument(later)); // an indication: type 1 only
    later.cfa = false;
    rig.Push(ProfileUpdateDocument(later)); // message waiting changed: type 2
    rig.Push(ProfileUpdateDocument(later)); // unchanged: nothing
    // The first of the three later documents changes both forwarding and message waiting, yet
    // gives only the type 1 event. The second gives type 2, and the third repeats it and is
    // silent.
    ASSERT_EQ(rig.telephony.Types(), (std::vector<int>{0, 1, 2}));
    events = rig.telephony.Events();
    EXPECT_TRUE(events[1].IsCallForwardingAlways());
    EXPECT_TRUE(events[2].HasVoiceMessages());
    EXPECT_EQ(rig.controller.GetUserProfile().firstName, "Ann");

    // Forgets the profile along with the fact that capabilities were already told, so the next
    // profile counts as a first one and gives type 0 again.
    rig.controller.Reset();
    EXPECT_EQ(rig.controller.GetUserProfile().firstName, "");
    rig.Push(ProfileUpdateDocument(first));
    EXPECT_EQ(rig.telephony.Types().back(), 0);
}

TEST_F(CallControllerTest, ResetClearsTheSwitchboardWithEvents)
{
    CCallRig rig;
    rig.PushCall("c-1", 2);
    rig.controller.SetAutoAnswer(true);
    rig.controller.Reset();
    // The 3 belongs to the pushed call. Reset then removes it, telling 1, and finishes with 6;
    // switching on automatic answering in between tells nothing.
    EXPECT_EQ(rig.calls.Types(), (std::vector<int>{3, 1, 6}));
    EXPECT_EQ(rig.controller.GetCallCount(), 0);
    // Filled beforehand so that the check proves the entry was overwritten with an empty string,
    // not just left alone.
    std::string history = "x";
    rig.controller.GetActiveCallHistoryEntry(history, 0);
    EXPECT_EQ(history, "");
}

TEST_F(CallControllerTest, TheActiveCallHistoryHoldsAHundredCallsWithoutRepeatingTheNewest)
{
    // Used without a rig: messages are parsed here and handed over directly, so each update is
    // complete when it returns and nothing has to be waited for.
    CCallController controller;
    const auto update = [&](const std::string &callId, int state) {
        auto message = control_tests::ParseEvent<CKTPCallUpdateMessage>(
            testing_telephony::CallUpdateDocument({callId, state, 1, "5550", "", "", 0}));
        // Only the raw pointer is passed on; the message stays owned here and is gone when the
        // lambda returns.
        EXPECT_TRUE(controller.ProcessResponse(message.get()));
    };
    const auto entry = [&](int index) {
        // The starting "x" separates an index out of range, which must give an empty string, from
        // a call that leaves the string untouched.
        std::string callId = "x";
        controller.GetActiveCallHistoryEntry(callId, index);
        return callId;
    };
    // The first 2 enters c-1. Going on hold enters nothing, and coming back does not repeat it
    // because it is still the newest. After c-2 it may enter again, so the history reads c-1, c-2,
    // c-1. Only a repeat of the newest entry is left out.
    update("c-1", 2);
    update("c-1", 3);
    update("c-1", 2);
    update("c-2", 2);
    update("c-1", 2);
    EXPECT_EQ(entry(0), "c-1");
    EXPECT_EQ(entry(1), "c-2");
    EXPECT_EQ(entry(2), "c-1");
    EXPECT_EQ(entry(3), "");
    EXPECT_EQ(entry(-1), "");
    // With the three entries above that makes 123, of which the newest hundred stay: index 0 is
    // n-119 and index 99 is n-20. The calls are not released in between, so the last ones come
    // when the switchboard is full, and the history still takes them.
    for (int i = 0; i < 120; ++i)
        update("n-" + std::to_string(i), 2);
    EXPECT_EQ(entry(0), "n-119");
    EXPECT_EQ(entry(99), "n-20");
    EXPECT_EQ(entry(100), "");
}

// The switchboard holds 100 calls. The 101st ringing call is shown nowhere, so the log names it,
// once however often the server reports it; once a line frees, the server's next report of it
// shows it.
TEST_F(CallControllerTest, ACallBeyondTheSwitchboardsBoundIsLoggedOnceAndShownOnceALineFrees)
{
    CCallRig rig;
    const auto number = [](int call) { return std::to_string(5550000 + call); };
    for (int call = 1; call <= 101; ++call)
        rig.Push(rig.server.Scenario().Calls().IncomingCall(number(call), "Caller " + std::to_string(call)));
    // Reports the refused call a second time, now in another state. It must neither appear on the
    // switchboard nor be logged again.
    rig.PushCall("call-101", 1, 0, number(101)); // still ringing
    EXPECT_EQ(rig.controller.GetCallCount(), 100);
    EXPECT_EQ(rig.controller.FindCall("call-101"), nullptr);
    const std::vector<int> types = rig.calls.Types();
    EXPECT_EQ(std::count(types.begin(), types.end(), 3), 100) << "the clients were told of 100 calls";
    // The closing comma ends the number, so a longer one that begins with the same digits would
    // not be counted.
    const std::string named = "call call-101, number: " + number(101) + ",";
    EXPECT_EQ(LogCount(named), 1u) << LogText().substr(0, 2000);

    const int handled = rig.Handled();
    ASSERT_TRUE(rig.controller.Release("call-1"));
    // The release is only a request; the call leaves the switchboard when the simulator's answer
    // to it has been handled.
    rig.WaitHandled(handled + 1);
    ASSERT_EQ(rig.controller.GetCallCount(), 99);
    // The number of events so far is also the index of the next one, so events[told] below is the
    // first event caused by the new report.
    const std::size_t told = rig.calls.Events().size();
    rig.PushCall("call-101", 1, 0, number(101));
    ASSERT_NE(rig.controller.FindCall("call-101"), nullptr);
    const std::vector<control_tests::SCallEvent> events = rig.calls.Events();
    ASSERT_GT(events.size(), told);
    EXPECT_EQ(events[told].type, 3) << "added";
    EXPECT_EQ(events[told].callId, "call-101");
    // Showing the call at last must not log it once more.
    EXPECT_EQ(LogCount(named), 1u);
}

TEST_F(CallControllerTest, ControlsOfAnUnknownCallAreAcceptedAndIgnored)
{
    CCallController controller;
    control_tests::CCallEventRecorder recorder;
    controller.AttachSwitchboardObserver(&recorder);
    auto info = control_tests::ParseEvent<CKTPCallControlInfoMsg>(
        testing_telephony::CallControlInfoDocument({"nope", kAnswer}));
    EXPECT_TRUE(controller.ProcessResponse(info.get()));
    EXPECT_TRUE(recorder.Events().empty());
    // The recorder is declared after the controller and so is destroyed first; detaching keeps the
    // controller from holding a pointer to it.
    controller.DetachSwitchboardObserver(&recorder);
}

TEST_F(CallControllerTest, UnknownResponsesAreLoggedAndAccepted)
{
    CCallController controller;
    CKTPServerStatusRequest status;
    // A response of a kind the controller has no use for is still accepted and leaves a line in
    // the log with its command name, while a null message is refused with false.
    EXPECT_TRUE(controller.ProcessResponse(&status));
    EXPECT_FALSE(controller.ProcessResponse(nullptr));
    EXPECT_NE(
        LogText().find("CCallController.ProcessResponse\nUnhandled response: " + status.GetCommandName()),
        std::string::npos);
}

} // namespace
