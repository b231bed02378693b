// The call state machine: every cell of the line-state table, the states it never acts on, and
// the records it creates for new calls.

#include "control/PhoneLineFSM.h"

#include "CallEventRecorder.h"
#include "connection/KTPCallUpdateMessage.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/KTPEvents.h"

#include <gtest/gtest.h>

using control_tests::ParseEvent;
using testing_telephony::CallUpdateDocument;
using testing_telephony::SCallUpdate;

namespace {

// One-letter names keep the table below readable: each cell pairs the state shown after an update
// with the value that UpdateCallNode returned.
constexpr int U = kLineUpdate, R = kLineRemove, I = kLineIgnore, A = kLineAdd;

struct SCell {
    int state;
    int result;
};

// The log that the base class captures is needed where a state is only logged. The helpers below
// use one call id throughout, so that a record and the updates sent to it belong to the same call.
class PhoneLineFSMTest : public control_tests::LoggedTest {
protected:
    // A record that shows `state` and last had personality `personality`.
    static std::shared_ptr<CCallNode> Record(int state, int personality)
    {
        auto node = std::make_shared<CCallNode>();
        node->SetCallId("c-1");
        // SetState also moves the state shown so far into the previous state. A record built here
        // has gone through one such step, and a test that needs a particular history calls
        // SetState again.
        node->SetState(state);
        node->SetPersonality(personality);
        return node;
    }

    // Takes the pointer by reference because the machine creates the record itself when it is
    // null. The update travels as a document through the parser, so the machine gets a message
    // built as for a received event.
    int Update(std::shared_ptr<CCallNode> &node, int state, int personality,
               const std::string &number = "5551")
    {
        SCallUpdate update;
        update.callId = "c-1";
        update.state = state;
        update.personality = personality;
        update.number = number;
        auto message = ParseEvent<CKTPCallUpdateMessage>(CallUpdateDocument(update));
        return m_fsm.UpdateCallNode(node, *message);
    }

    // One machine serves all the records of a test, 175 of them in the table test (25 rows of 7
    // cells), so what is remembered about a call has to be in its record.
    CPhoneLineFSM m_fsm;
};

TEST_F(PhoneLineFSMTest, EveryCellOfTheLineStateTable)
{
    // For each display state S and personality P (the record's and the update's), the cells for
    // the update's state N = 0..6. A new call (S 0) starts from a created record.
    struct SRow {
        // The state before the update, which is also the previous state expected after it.
        int s;
        int p;
        // Indexed by the update's state. An ignored cell can still change what is shown: with S 1
        // and P 0, N 4 gives {2, I}, so the record moves to 2 while the caller is told to ignore
        // the update.
        SCell cells[7];
    };
    const SRow rows[] = {
        {0, 0, {{0, I}, {8, A}, {2, A}, {3, A}, {2, A}, {0, I}, {6, I}}},
        {0, 1, {{0, I}, {7, A}, {2, A}, {3, A}, {2, A}, {0, I}, {6, I}}},
        {0, 2, {{0, I}, {1, A}, {2, A}, {3, A}, {2, A}, {0, I}, {6, I}}},
        {1, 0, {{1, I}, {7, U}, {2, U}, {3, U}, {2, I}, {5, R}, {1, I}}},
        {1, 1, {{5, R}, {1, U}, {2, U}, {3, U}, {2, I}, {0, R}, {0, R}}},
        {1, 2, {{5, R}, {1, U}, {2, U}, {3, U}, {2, I}, {0, R}, {0, R}}},
        {7, 0, {{1, I}, {7, U}, {2, U}, {3, U}, {2, I}, {5, R}, {1, I}}},
        {7, 1, {{5, R}, {7, U}, {2, U}, {3, U}, {2, I}, {0, R}, {0, R}}},
        {7, 2, {{5, R}, {7, U}, {2, U}, {3, U}, {2, I}, {0, R}, {0, R}}},
        {8, 0, {{1, I}, {7, U}, {2, U}, {3, U}, {2, I}, {5, R}, {1, I}}},
        {8, 1, {{5, R}, {1, U}, {2, U}, {3, U}, {2, I}, {0, R}, {0, R}}},
        {8, 2, {{5, R}, {1, U}, {2, U}, {3, U}, {2, I}, {0, R}, {0, R}}},
        {2, 0, {{5, R}, {7, U}, {2, U}, {3, U}, {2, I}, {5, R}, {0, R}}},
        {2, 1, {{5, R}, {1, U}, {2, U}, {3, U}, {2, I}, {5, R}, {0, R}}},
        {2, 2, {{5, R}, {1, U}, {2, U}, {3, U}, {2, I}, {5, R}, {0, R}}},
        {3, 0, {{5, R}, {1, U}, {2, U}, {3, U}, {4, I}, {5, R}, {0, R}}},
        {3, 1, {{5, R}, {7, U}, {2, U}, {3, U}, {4, I}, {5, R}, {0, R}}},
        {3, 2, {{5, R}, {1, U}, {2, U}, {3, U}, {4, I}, {5, R}, {0, R}}},
        {4, 0, {{5, R}, {1, U}, {2, U}, {3, U}, {2, I}, {5, R}, {0, R}}},
        {4, 1, {{5, R}, {7, U}, {2, U}, {3, U}, {2, I}, {5, R}, {0, R}}},
        {4, 2, {{5, R}, {1, U}, {2, U}, {3, U}, {2, I}, {5, R}, {0, R}}},
        {5, 0, {{0, I}, {1, I}, {2, I}, {0, I}, {0, I}, {5, R}, {0, I}}},
        {5, 1, {{0, I}, {1, I}, {2, I}, {0, I}, {0, I}, {5, R}, {0, I}}},
        {6, 0, {{5, R}, {1, I}, {2, I}, {3, I}, {4, I}, {5, R}, {6, I}}},
        {6, 1, {{5, R}, {1, I}, {2, I}, {3, I}, {4, I}, {5, R}, {6, I}}},
    };
    for (const SRow &row : rows) {
        for (int n = 0; n < 7; ++n) {
            // Null for S 0 makes the machine take its path for new calls. Row {0, 0} with N 1
            // starts with no record and ends with one that shows 8 and the result A.
            std::shared_ptr<CCallNode> node = row.s == 0 ? nullptr : Record(row.s, row.p);
            const int result = Update(node, n, row.p);
            // Guards the dereferences below. A record is expected even where a new call is
            // ignored, as in row {0, 0} with N 0.
            ASSERT_NE(node, nullptr);
            const std::string label =
                "S " + std::to_string(row.s) + " P " + std::to_string(row.p) + " N " + std::to_string(n);
            EXPECT_EQ(node->GetState(), row.cells[n].state) << label;
            EXPECT_EQ(result, row.cells[n].result) << label;
            EXPECT_EQ(node->GetPreviousState(), row.s) << label;
            EXPECT_EQ(node->GetPersonality(), row.p) << label;
        }
    }
}

TEST_F(PhoneLineFSMTest, AnAlertingCallStaysRemotelyAlertingOnceItRangHereWithPersonalityZero)
{
    // The alert row's N 1 looks at the history before the update, not at the new personality.
    const struct {
        // The state and personality of the record before the update, the personality in the
        // update, and the state expected afterwards.
        int s, previousPersonality, personality, state;
    } cases[] = {
        {8, 0, 1, 7},               // rang locally with personality 0: stays 7 whatever the new personality
        {8, 1, 0, 7},               // rang locally with personality 1: the new personality 0 decides
        {8, 1, 2, 1}, {1, 0, 1, 1}, // plain alerting: only the new personality counts
        {7, 2, 2, 7},
    };
    for (const auto &c : cases) {
        // For {8, 0, 1, 7} the record shows 8 with personality 0. The update brings N 1 and
        // personality 1, which alone would give 1, but the history makes it 7.
        std::shared_ptr<CCallNode> node = Record(c.s, c.previousPersonality);
        EXPECT_EQ(Update(node, 1, c.personality), U);
        EXPECT_EQ(node->GetState(), c.state) << c.s << " " << c.previousPersonality << " " << c.personality;
        // True for the first case alone. The second also ends in 7, but through its new
        // personality, so the flag tells the two ways apart.
        EXPECT_EQ(node->IsLocalAlerting(), c.s == 8 && c.previousPersonality == 0);
        EXPECT_EQ(node->GetPreviousPersonality(), c.previousPersonality);
    }
}

TEST_F(PhoneLineFSMTest, ANewRecordIsFilledFromTheUpdate)
{
    std::shared_ptr<CCallNode> node;
    // The values are call id, state, personality, number, country code, name and release cause.
    // State 1 with personality 0 on a new call is the table's {8, A}, hence the 8 below.
    auto message = ParseEvent<CKTPCallUpdateMessage>(
        CallUpdateDocument(SCallUpdate{"c-7", 1, 0, "+41441234567", "41", "Ren\xC3\xA9 \xE4\xB8\xAD", 16}));
    EXPECT_EQ(m_fsm.UpdateCallNode(node, *message), A);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetCallId(), "c-7");
    EXPECT_EQ(node->GetPhoneNumber(), "+41441234567");
    EXPECT_EQ(node->GetCountryCode(), "41");
    // The name arrives as UTF-8 and is kept as UTF-16: the bytes E4 B8 AD become the single unit
    // 4E2D.
    EXPECT_EQ(node->GetName(), u"Ren\u00E9 \u4E2D");
    EXPECT_EQ(node->GetReleaseCause(), 16);
    EXPECT_EQ(node->GetState(), 8);
    EXPECT_EQ(node->GetControlFlags(), 12);
}

TEST_F(PhoneLineFSMTest, ALaterUpdateReplacesTheNumberButKeepsTheCountryCode)
{
    std::shared_ptr<CCallNode> node;
    auto first = ParseEvent<CKTPCallUpdateMessage>(
        CallUpdateDocument(SCallUpdate{"c-1", 2, 1, "5551", "41", "Ann", 0}));
    ASSERT_EQ(m_fsm.UpdateCallNode(node, *first), A);
    // Number, country code and name all differ from the first update, so each check below shows
    // whether that field was replaced or kept.
    auto second = ParseEvent<CKTPCallUpdateMessage>(
        CallUpdateDocument(SCallUpdate{"c-1", 3, 1, "5552", "49", "Bo", 0}));
    EXPECT_EQ(m_fsm.UpdateCallNode(node, *second), U);
    EXPECT_EQ(node->GetPhoneNumber(), "5552");
    // The country code is taken only when the record is created; the 49 of the second update is
    // dropped although its number and name are taken.
    EXPECT_EQ(node->GetCountryCode(), "41");
    EXPECT_EQ(node->GetName(), u"Bo");
}

TEST_F(PhoneLineFSMTest, AnActiveCallIsHeldRetrievedAndEnded)
{
    std::shared_ptr<CCallNode> node;
    // Each step starts from the record the step before it left, so the order matters: nothing to
    // 2, then 3, back to 2, and finally idle.
    EXPECT_EQ(Update(node, 2, 1), A);
    EXPECT_EQ(Update(node, 3, 1), U);
    EXPECT_EQ(node->GetState(), 3);
    EXPECT_EQ(Update(node, 2, 1), U);
    EXPECT_EQ(node->GetState(), 2);
    // R only tells the caller to remove the call. The record itself is still there and shows 5, so
    // it can be read after the call has ended.
    EXPECT_EQ(Update(node, 0, 1), R);
    EXPECT_EQ(node->GetState(), 5);
}

TEST_F(PhoneLineFSMTest, StatesSevenAndEightAreLoggedIgnoredAndHandledByTheAlertRowNextTime)
{
    const struct {
        int state;
        const char *text;
    } cases[] = {
        {7, "csRemoteAlerting received in PhoneLineFSM. Unhandeled..."},
        {8, "csLocalAlerting received in PhoneLineFSM. Unhandeled..."},
    };
    for (const auto &c : cases) {
        // Starts from an active call, so the 7 or 8 read afterwards can only come from the update.
        std::shared_ptr<CCallNode> node = Record(2, 0);
        EXPECT_EQ(Update(node, c.state, 0), I);
        // Ignored does not mean unchanged: the received state is stored, and it decides which row
        // handles the next update.
        EXPECT_EQ(node->GetState(), c.state);
        // The log still holds the first case's entry in the second round. The two messages differ,
        // so an old entry cannot satisfy the check.
        EXPECT_NE(LogText().find("CPhoneListFSM.UpdateCallNode\n" + std::string(c.text)), std::string::npos);
        // The alert row: an alerting call with personality 0 that goes idle stays shown as alerting.
        EXPECT_EQ(Update(node, 0, 0), I);
        EXPECT_EQ(node->GetState(), 1);
    }
}

TEST_F(PhoneLineFSMTest, AStateOutsideTheNumberingLeavesTheRecordUsable)
{
    for (int state : {9, -1, 42}) {
        std::shared_ptr<CCallNode> node = Record(3, 1);
        node->SetState(2); // held, then active: previous 3
        // The state is refused but the rest of the update is taken: the number becomes 5559 while
        // the state stays 2 and the previous state stays 3. That differs from an ignored cell of
        // the table, which does move the previous state.
        EXPECT_EQ(Update(node, state, 1, "5559"), I) << state;
        EXPECT_EQ(node->GetState(), 2) << state;
        EXPECT_EQ(node->GetPreviousState(), 3) << state;
        EXPECT_EQ(node->GetPhoneNumber(), "5559") << state;
        // The next valid update is handled from state 2 as if the odd one had not come.
        EXPECT_EQ(Update(node, 3, 1), U) << state;
        EXPECT_EQ(node->GetState(), 3) << state;

        std::shared_ptr<CCallNode> fresh;
        // A new call with such a state gets a record that shows 0. The record still counts as new,
        // so the update to 2 that follows returns A and not U.
        EXPECT_EQ(Update(fresh, state, 1), I) << state;
        EXPECT_EQ(fresh->GetState(), 0) << state;
        EXPECT_EQ(Update(fresh, 2, 1), A) << state;
    }
}

TEST_F(PhoneLineFSMTest, LineStateObjectsByDisplayState)
{
    CPhoneLineFSM fsm;
    // States 1, 7 and 8 share one object, compared here by address, so a change to the alert
    // handling affects all three.
    EXPECT_EQ(fsm.GetLineState(1), fsm.GetLineState(7));
    EXPECT_EQ(fsm.GetLineState(1), fsm.GetLineState(8));
    EXPECT_NE(dynamic_cast<CActiveState *>(fsm.GetLineState(2)), nullptr);
    EXPECT_NE(dynamic_cast<CDetachState *>(fsm.GetLineState(6)), nullptr);
    // Outside the numbering the answer is null, so a caller has to check it before use.
    EXPECT_EQ(fsm.GetLineState(9), nullptr);
    EXPECT_EQ(fsm.GetLineState(-1), nullptr);
}

} // namespace
