// The call record: its defaults, state history and the control masks, including the two
// check-and-set operations that decide a user's request against the server's controls.

#include "control/CallNode.h"

#include <gtest/gtest.h>

TEST(CallNodeTest, ANewRecordAllowsHoldAndRetrieveButNotAnswer)
{
    CCallNode node;
    EXPECT_FALSE(node.IsControlAllowed(CCallNode::kAnswer));
    EXPECT_TRUE(node.IsControlAllowed(CCallNode::kHold));
    EXPECT_TRUE(node.IsControlAllowed(CCallNode::kRetrieve));
    EXPECT_TRUE(node.IsControlAllowed(CCallNode::kAnswer | CCallNode::kHold));
    EXPECT_EQ(node.GetControlFlags(), 12);
    EXPECT_FALSE(node.IsActionPending(14));
    EXPECT_FALSE(node.IsLocalAlerting());
    EXPECT_EQ(node.GetCallId(), "");
    EXPECT_EQ(node.GetName(), u"");
}

TEST(CallNodeTest, StateAndPersonalityKeepTheirPreviousValues)
{
    CCallNode node;
    node.SetState(1);
    node.SetState(2);
    EXPECT_EQ(node.GetState(), 2);
    EXPECT_EQ(node.GetPreviousState(), 1);
    node.ReplaceState(7);
    EXPECT_EQ(node.GetState(), 7);
    EXPECT_EQ(node.GetPreviousState(), 1);
    node.SetPersonality(1);
    node.SetPersonality(0);
    EXPECT_EQ(node.GetPersonality(), 0);
    EXPECT_EQ(node.GetPreviousPersonality(), 1);
}

TEST(CallNodeTest, MasksSetTestAndClearBits)
{
    CCallNode node;
    node.SetPendingAction(CCallNode::kAnswer);
    node.SetPendingAction(CCallNode::kRetrieve);
    EXPECT_TRUE(node.IsActionPending(CCallNode::kRetrieve));
    node.ClearPendingAction(CCallNode::kRetrieve);
    EXPECT_FALSE(node.IsActionPending(CCallNode::kRetrieve));
    EXPECT_TRUE(node.IsActionPending(CCallNode::kAnswer));
    node.ClearControl();
    EXPECT_EQ(node.GetControlFlags(), 0);
    node.AllowControl(CCallNode::kAnswer);
    EXPECT_EQ(node.GetControlFlags(), 2);
}

TEST(CallNodeTest, ARequestIsPerformedWhenAllowedElseRememberedUntilTheServerAllowsIt)
{
    CCallNode node;
    EXPECT_FALSE(node.PerformOrMarkPending(CCallNode::kAnswer));
    EXPECT_TRUE(node.IsActionPending(CCallNode::kAnswer));
    // Hold is allowed: performed now, nothing pending.
    EXPECT_TRUE(node.PerformOrMarkPending(CCallNode::kHold));
    EXPECT_FALSE(node.IsActionPending(CCallNode::kHold));

    // The server allows hold only: the pending answer waits on.
    EXPECT_EQ(node.ReplaceAllowedControls(CCallNode::kHold), 0);
    EXPECT_EQ(node.GetControlFlags(), CCallNode::kHold);
    // Answer and retrieve allowed: the answer is handed out once and no longer pending.
    EXPECT_EQ(node.ReplaceAllowedControls(CCallNode::kAnswer | CCallNode::kRetrieve), CCallNode::kAnswer);
    EXPECT_FALSE(node.IsActionPending(CCallNode::kAnswer));
    EXPECT_EQ(node.ReplaceAllowedControls(CCallNode::kAnswer), 0);
}
