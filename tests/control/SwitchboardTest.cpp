// The switchboard model and its controller: what each change tells the observers, the limit of
// 100 calls, clearing, and the end-point control rule of adding a call.

#include "control/SwitchboardController.h"

#include "CallEventRecorder.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using control_tests::CCallEventRecorder;
using control_tests::SCallEvent;

namespace {

// Checks the switchboard's list of calls and its controller through the events a recorder gathers,
// whose types are numbered here. A test builds records with Call, hands them to the model or a
// controller, and compares first the order of the event types, then their fields and the log text.
// Events are delivered within the call that causes them, so the list is read straight afterwards
// without waiting. Records are shared pointers and are removed by identity, not by call id, which
// is why several tests keep the pointer they added.
enum { kUpdated = 0, kRemoved = 1, kAdded = 3, kControlInfo = 5, kCleared = 6 };

// Makes a new record on each call, so two results with the same id are still different records.
// The number is derived from the id: "100" gives "555100".
std::shared_ptr<CCallNode> Call(const std::string &callId, int state = 2, const std::u16string &name = u"Ann")
{
    auto node = std::make_shared<CCallNode>();
    node->SetCallId(callId);
    node->SetState(state);
    node->SetPhoneNumber("555" + callId);
    node->SetName(name);
    node->SetPersonality(1);
    return node;
}

class SwitchboardTest : public control_tests::LoggedTest {
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        m_model.Attach(&m_recorder);
    }
    void TearDown() override
    {
        // The recorder is declared after the model and so destroyed before it; detaching first
        // leaves the model no pointer to a dead observer.
        m_model.Detach(&m_recorder);
        LoggedTest::TearDown();
    }

    CSwitchboardModel m_model;
    CCallEventRecorder m_recorder;
};

TEST_F(SwitchboardTest, EventsCarryTheFieldsOfTheirType)
{
    auto node = Call("1", 8, u"Ren\u00E9");
    node->SetLocalAlerting(true);
    ASSERT_TRUE(m_model.AddCallNode(node));
    m_model.UpdateCallNode(node);
    m_model.SetControlInfo("1", 6);
    // Set to 0 just before the removal, so that the 5 expected in the last event cannot have come
    // from the record.
    node->SetState(0);
    ASSERT_TRUE(m_model.RemoveCallNode(node));

    const std::vector<SCallEvent> events = m_recorder.Events();
    ASSERT_EQ(m_recorder.Types(), (std::vector<int>{kAdded, kUpdated, kControlInfo, kRemoved}));
    for (const SCallEvent &event : events)
        EXPECT_EQ(event.subjectId, 6);
    EXPECT_EQ(events[0].callId, "1");
    EXPECT_EQ(events[0].state, 8);
    EXPECT_EQ(events[0].number, "5551");
    EXPECT_EQ(events[0].name, u"Ren\u00E9");
    EXPECT_EQ(events[0].personality, 1);
    // The flag was set before the call was added, so false here means that an added event does not
    // carry it; the update that follows does.
    EXPECT_FALSE(events[0].localAlerting);
    EXPECT_TRUE(events[1].localAlerting);
    EXPECT_EQ(events[1].name, u"Ren\u00E9");
    EXPECT_EQ(events[2].callId, "1");
    EXPECT_EQ(events[2].controlFlags, 6);
    // A removal is reported as released whatever the record showed last.
    EXPECT_EQ(events[3].state, 5);
    EXPECT_EQ(events[3].number, "5551");
    // The removal event leaves the name out, although the log line for the same removal still has
    // it.
    EXPECT_EQ(events[3].name, u"");

    const std::string log = LogText();
    // The name is UTF-16 in the record and UTF-8 in the log, so the one character U+00E9 is looked
    // for as the two bytes C3 A9.
    EXPECT_NE(log.find("CSwitchboardModel.AddCallNode\nAdded new call, name: Ren\xC3\xA9, number: 5551"),
              std::string::npos);
    // An update logs the same words as an add and only the method name differs, so a count of
    // "Added new call" would include updates.
    EXPECT_NE(log.find("CSwitchboardModel.UpdateCallNode\nAdded new call, name: Ren\xC3\xA9, number: 5551"),
              std::string::npos);
    EXPECT_NE(log.find("CSwitchboardModel.RemoveCallNode\nRemoved call, name: Ren\xC3\xA9, number: 5551"),
              std::string::npos);
}

// Refused without an event, the 101st call is named in the log, once for each call however often
// it is offered; a refused call is taken once a line frees.
TEST_F(SwitchboardTest, TheHundredAndFirstCallIsRefusedAndNamedInTheLogOnce)
{
    // Ids 0 to 99 fill the list exactly, which makes call 100 the first one over the limit.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(m_model.AddCallNode(Call(std::to_string(i))));
    auto refused = Call("100");
    EXPECT_FALSE(m_model.AddCallNode(refused));
    // A different record with the same id: the log line is held back by call id, not by record,
    // while call 101 gets a line of its own.
    EXPECT_FALSE(m_model.AddCallNode(Call("100")));
    EXPECT_FALSE(m_model.AddCallNode(Call("101")));
    EXPECT_EQ(m_model.GetCount(), 100);
    EXPECT_EQ(m_recorder.Events().size(), 100u);
    EXPECT_EQ(LogCount("Added new call"), 100u);
    EXPECT_EQ(m_model.FindCallNode("100"), nullptr);
    EXPECT_EQ(refused.use_count(), 1); // the refused record stays with its creator alone
    EXPECT_EQ(LogCount("CSwitchboardModel.AddCallNode\nThe switchboard holds 100 calls: call 100, number: 555100,"),
              1u);
    EXPECT_EQ(LogCount("call 101, number: 555101,"), 1u);

    // Removal needs the held record itself, so it is fetched by index; a new Call("0") would not
    // be accepted.
    ASSERT_TRUE(m_model.RemoveCallNode(m_model.GetAt(0)));
    EXPECT_TRUE(m_model.AddCallNode(refused));
    EXPECT_EQ(m_model.FindCallNode("100"), refused);
}

TEST_F(SwitchboardTest, RemovingWhatIsNotHeldChangesNothing)
{
    EXPECT_FALSE(m_model.RemoveCallNode(Call("1")));
    EXPECT_FALSE(m_model.RemoveCallNode(nullptr));
    EXPECT_FALSE(m_model.AddCallNode(nullptr));
    ASSERT_TRUE(m_model.AddCallNode(Call("1")));
    EXPECT_FALSE(m_model.RemoveCallNode(Call("1"))); // same id, another record
    EXPECT_EQ(m_model.GetCount(), 1);
    // Only the one successful add was told: null, an unknown call and a second record with the
    // same id raise no event.
    EXPECT_EQ(m_recorder.Types(), (std::vector<int>{kAdded}));
}

TEST_F(SwitchboardTest, FindAndIndexHandOutTheHeldRecords)
{
    auto first = Call("a-1");
    auto second = Call("a-2");
    m_model.AddCallNode(first);
    m_model.AddCallNode(second);
    EXPECT_EQ(m_model.FindCallNode("a-2"), second);
    // Ids are compared with case.
    EXPECT_EQ(m_model.FindCallNode("A-2"), nullptr);
    EXPECT_EQ(m_model.GetAt(0), first);
    // With two calls held, index 2 is just past the end; it and a negative index give null.
    EXPECT_EQ(m_model.GetAt(2), nullptr);
    EXPECT_EQ(m_model.GetAt(-1), nullptr);
    EXPECT_EQ(m_model.GetCalls(), (std::vector<std::shared_ptr<CCallNode>>{first, second}));

    CSwitchboardController controller;
    controller.AddCallNode(Call(""));
    // An empty id finds nothing, even though the call held at index 0 has an empty id.
    EXPECT_EQ(controller.FindCallNode(""), nullptr);
    EXPECT_EQ(controller.GetAt(-1), nullptr);
    EXPECT_NE(controller.GetAt(0), nullptr);
}

TEST_F(SwitchboardTest, ClearingTellsEachRemovalThenTheClear)
{
    // Clearing an empty switchboard tells nothing, not even the clear itself.
    m_model.Clear(false);
    EXPECT_TRUE(m_recorder.Events().empty());

    m_model.AddCallNode(Call("1", 3));
    m_model.AddCallNode(Call("2", 0));
    m_model.SetConferenceCalls({"1", "2"});
    // Drops the two added events, so the list below holds only what Clear causes.
    m_recorder.Reset();
    m_model.Clear(false);

    const std::vector<SCallEvent> events = m_recorder.Events();
    ASSERT_EQ(m_recorder.Types(), (std::vector<int>{kRemoved, kRemoved, kCleared}));
    EXPECT_EQ(events[0].callId, "1");
    EXPECT_EQ(events[1].callId, "2");
    // The calls were in states 3 and 0, yet both are reported as 5, as for a single removal.
    EXPECT_EQ(events[0].state, 5);
    EXPECT_EQ(events[1].state, 5);
    EXPECT_EQ(m_model.GetCount(), 0);
    // Filled beforehand, so that an empty result shows the getter replaces the contents and the
    // clear has dropped the conference too.
    std::vector<std::string> conference{"x"};
    m_model.GetConferenceCalls(conference);
    EXPECT_TRUE(conference.empty());
    EXPECT_NE(LogText().find("CSwitchboardModel.Clear\nClearing all existing calls from the switcboard."),
              std::string::npos);

    m_model.AddCallNode(Call("3"));
    m_recorder.Reset();
    m_model.Clear(true);
    // With true the removals are still told, but the closing kCleared event is left out.
    EXPECT_EQ(m_recorder.Types(), (std::vector<int>{kRemoved}));
}

TEST_F(SwitchboardTest, TheHundredAndFirstCallGetsNoControlInformationEither)
{
    CSwitchboardController controller;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(controller.AddCallNode(Call(std::to_string(i))));
    CCallEventRecorder recorder;
    // Attached only after the list is full, so an empty recorder means that the refused call
    // caused neither an added nor a control event.
    controller.AttachObserver(&recorder);
    // Answerable at once like every call after the first, but never added: nothing is told.
    EXPECT_FALSE(controller.AddCallNode(Call("100", 8)));
    EXPECT_TRUE(recorder.Events().empty());
    controller.DetachObserver(&recorder);
}

TEST_F(SwitchboardTest, ASecondCallIsAnswerableAtOnceUnlessTheServerControlsTheEndPoint)
{
    for (bool epControl : {false, true}) {
        CSwitchboardController controller;
        CCallEventRecorder recorder;
        controller.AttachObserver(&recorder);
        // A null observer is accepted and must not disturb the events that follow.
        controller.AttachObserver(nullptr);
        controller.SetEpControl(epControl);
        auto first = Call("1");
        auto second = Call("2", 8);
        EXPECT_TRUE(controller.AddCallNode(first));
        EXPECT_TRUE(controller.AddCallNode(second));
        // The first call does not become answerable in either round; only a call added beside
        // another one does.
        EXPECT_FALSE(first->IsControlAllowed(CCallNode::kAnswer));
        EXPECT_EQ(second->IsControlAllowed(CCallNode::kAnswer), !epControl);
        const std::vector<SCallEvent> events = recorder.Events();
        if (epControl) {
            EXPECT_EQ(recorder.Types(), (std::vector<int>{kAdded, kAdded}));
        } else {
            // The control information follows the added event of the second call and names that
            // call alone. With end-point control on, the third event is missing and the answer
            // flag stays off.
            ASSERT_EQ(recorder.Types(), (std::vector<int>{kAdded, kAdded, kControlInfo}));
            EXPECT_EQ(events[2].callId, "2");
            EXPECT_EQ(events[2].controlFlags, 14);
        }
        controller.DetachObserver(&recorder);
    }
}

} // namespace
