// The switchboard and its records between the socket reader thread, which changes them, and the
// user-interface thread, which reads them and asks for controls.

#include "control/SwitchboardController.h"

#include "CallEventRecorder.h"
#include "core/CallUpdateEvent.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

namespace {

// The id and the phone number come from the same integer, so a thread that finds a node by id can
// check its number: Call(7) has id "c-7" and number "7".
std::shared_ptr<CCallNode> Call(int number)
{
    auto node = std::make_shared<CCallNode>();
    node->SetCallId("c-" + std::to_string(number));
    node->SetPhoneNumber(std::to_string(number));
    node->SetName(u"Caller");
    return node;
}

// Number and name are set before the node is added, so they can be checked at any moment. Values
// the reader thread still changes are read without a check, because the result depends on timing.
TEST(SwitchboardThreadTest, ReaderChangesWhileTheUserInterfaceReadsAndAsks)
{
    CSwitchboardController switchboard;
    control_tests::CCallEventRecorder recorder;
    switchboard.AttachObserver(&recorder);
    std::atomic<bool> done{false};

    std::thread reader([&] {
        for (int i = 0; i < 1000; ++i) {
            auto node = Call(i % 50);
            switchboard.AddCallNode(node);
            node->SetState(2);
            node->ReplaceAllowedControls(CCallNode::kAnswer | CCallNode::kHold);
            switchboard.UpdateCallNode(node);
            switchboard.SetConferenceCalls({node->GetCallId()});
            // Nodes for i = 0, 20, ..., 980 stay, 50 of the 1000. They share only five ids, since
            // i % 50 gives 0, 10, 20, 30 or 40, so the final count of 50 counts nodes, not ids.
            if (i % 20 != 0)
                switchboard.RemoveCallNode(node);
        }
        done = true;
    });
    while (!done) {
        for (int i = 0; i < 50; ++i) {
            std::shared_ptr<CCallNode> node = switchboard.FindCallNode("c-" + std::to_string(i));
            if (!node)
                continue;
            EXPECT_EQ(node->GetPhoneNumber(), std::to_string(i));
            EXPECT_EQ(node->GetName(), u"Caller");
            node->GetState();
            node->PerformOrMarkPending(CCallNode::kRetrieve);
        }
        for (const std::shared_ptr<CCallNode> &node : switchboard.GetCalls())
            node->IsControlAllowed(CCallNode::kHold);
        std::vector<std::string> conference;
        switchboard.GetConferenceCalls(conference);
        // The count may be zero, or out of date by the time GetAt runs, so GetAt has to cope with
        // an index outside the list.
        switchboard.GetAt(switchboard.GetCount() - 1);
    }
    reader.join();
    EXPECT_EQ(switchboard.GetCount(), 50);
    // The recorder is destroyed before the switchboard, so it is detached first.
    switchboard.DetachObserver(&recorder);
}

TEST(SwitchboardThreadTest, ARecordRemovedWhileHeldStaysReadable)
{
    CSwitchboardModel model;
    model.AddCallNode(Call(7));
    std::shared_ptr<CCallNode> held = model.FindCallNode("c-7");
    ASSERT_NE(held, nullptr);
    // Each thread is joined at once, so the removal comes before the clear; held is then the
    // test's own reference to the node.
    std::thread([&] { EXPECT_TRUE(model.RemoveCallNode(held)); }).join();
    std::thread([&] { model.Clear(false); }).join();
    EXPECT_EQ(held->GetPhoneNumber(), "7");
    EXPECT_EQ(held->GetCallId(), "c-7");
    EXPECT_EQ(model.FindCallNode("c-7"), nullptr);
}

// If the user comes first, the answer is marked pending, PerformOrMarkPending gives false, and the
// server's call returns the kAnswer bit. If the server comes first, the user gets true and the
// server's result lacks the bit. Either way the sum is 1.
TEST(SwitchboardThreadTest, APendingAnswerRacingTheServersPermissionIsDecidedOnce)
{
    for (int round = 0; round < 1000; ++round) {
        CCallNode node;
        // Releases both threads together, so their calls are likely to overlap; a latch works
        // once, hence a new one each round.
        std::latch start(2);
        bool userAnswers = false;
        int serverReady = 0;
        std::thread user([&] {
            start.arrive_and_wait();
            userAnswers = node.PerformOrMarkPending(CCallNode::kAnswer);
        });
        std::thread server([&] {
            start.arrive_and_wait();
            serverReady = node.ReplaceAllowedControls(CCallNode::kAnswer | CCallNode::kHold);
        });
        user.join();
        server.join();
        const int decisions = (userAnswers ? 1 : 0) + ((serverReady & CCallNode::kAnswer) != 0 ? 1 : 0);
        ASSERT_EQ(decisions, 1) << "round " << round;
        EXPECT_FALSE(node.IsActionPending(CCallNode::kAnswer));
    }
}

// Waits, inside the notification of a clear, for another thread that reads the switchboard: the
// clear must not hold the switchboard's lock while it notifies.
class CWaitingObserver : public IObserver {
public:
    explicit CWaitingObserver(CSwitchboardModel &model) : m_model(model) {}
    void Update(int, IStateChangedEvent *event) override
    {
        auto *call = dynamic_cast<CCallUpdateEvent *>(event);
        if (call == nullptr || call->GetUpdateType() != 1)
            return;
        counts.push_back(std::async(std::launch::async, [this] { return m_model.GetCount(); }).get());
    }
    std::vector<int> counts;

private:
    CSwitchboardModel &m_model;
};

TEST(SwitchboardThreadTest, AnObserverOfAClearMayWaitForAThreadReadingTheSwitchboard)
{
    CSwitchboardModel model;
    model.AddCallNode(Call(1));
    model.AddCallNode(Call(2));
    CWaitingObserver observer(model);
    model.Attach(&observer);
    // Clearing on another thread lets this one limit the wait.
    auto cleared = std::async(std::launch::async, [&] { model.Clear(false); });
    ASSERT_EQ(cleared.wait_for(testing_support::Scaled(std::chrono::seconds(30))), std::future_status::ready);
    // Both notifications see 0: the list is already empty when the first call is reported.
    EXPECT_EQ(observer.counts, (std::vector<int>{0, 0}));
    model.Detach(&observer);
}

} // namespace
