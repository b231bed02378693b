#pragma once
// The line's call state machine: turns each callUpdate into a change of one call record and a
// verdict for the switchboard.
//
// The record's display state before the update (S) chooses a line-state object; the update's
// call state (N, 0 to 6) chooses its handler, which leaves the record's display state and gives
// the verdict. Each line state is one row of a table (PhoneLineFSM.cpp); a cell is a fixed
// outcome or a rule over the record's personality and history. States 7 and 8 never come from
// the server; values outside 0 to 8 are ignored and leave the display state alone, so the next
// update still finds a line state.

#include "control/CallNode.h"

#include <memory>

class CKTPCallUpdateMessage;

// What the switchboard does with the record after an update.
enum ELineResult { kLineUpdate = 0, kLineRemove = 1, kLineIgnore = 2, kLineAdd = 3 };

// A handler's outcome: the display state it leaves and the verdict.
struct SLineOutcome {
    int displayState;
    int result;
};

// One cell of the table: a fixed outcome, or a rule that picks it from the record.
struct SLineCell {
    SLineOutcome fixed;
    SLineOutcome (*rule)(const CCallNode &node) = nullptr;
};

// The line states. One handler per new call state 0 to 6; each takes the record (whose display
// state is already N, previous state S and personality the update's) and returns the verdict.
class ALineState {
public:
    virtual ~ALineState() = default;
    virtual int OnIdle(CCallNode &node) = 0;
    virtual int OnAlerting(CCallNode &node) = 0;
    virtual int OnActive(CCallNode &node) = 0;
    virtual int OnHeld(CCallNode &node) = 0;
    virtual int OnRemoteHeld(CCallNode &node) = 0;
    virtual int OnReleased(CCallNode &node) = 0;
    virtual int OnDetached(CCallNode &node) = 0;

protected:
    // Shows the record as released (display state 5).
    static void SetReleased(CCallNode &node);
};

// A line state whose handlers are the cells of one row, indexed by N.
class CLineStateRow : public ALineState {
public:
    int OnIdle(CCallNode &node) override { return Apply(node, 0); }
    int OnAlerting(CCallNode &node) override { return Apply(node, 1); }
    int OnActive(CCallNode &node) override { return Apply(node, 2); }
    int OnHeld(CCallNode &node) override { return Apply(node, 3); }
    int OnRemoteHeld(CCallNode &node) override { return Apply(node, 4); }
    int OnReleased(CCallNode &node) override { return Apply(node, 5); }
    int OnDetached(CCallNode &node) override { return Apply(node, 6); }

protected:
    explicit CLineStateRow(const SLineCell (&row)[7]) : m_row(row) {}

private:
    int Apply(CCallNode &node, int newState) const;

    const SLineCell (&m_row)[7];
};

class CIdleState final : public CLineStateRow {
public:
    CIdleState();
};
// Alerting, remotely alerting and locally alerting calls.
class CAlertState final : public CLineStateRow {
public:
    CAlertState();
};
class CActiveState final : public CLineStateRow {
public:
    CActiveState();
};
class CHoldState final : public CLineStateRow {
public:
    CHoldState();
};
class CRemoteHoldState final : public CLineStateRow {
public:
    CRemoteHoldState();
};
class CReleaseState final : public CLineStateRow {
public:
    CReleaseState();
};
class CDetachState final : public CLineStateRow {
public:
    CDetachState();
};

class CPhoneLineFSM {
public:
    virtual ~CPhoneLineFSM() = default;

    // The line state of a display state: 0 idle; 1, 7, 8 alert; 2 active; 3 hold; 4 remote
    // hold; 5 release; 6 detach; null for any other value.
    ALineState *GetLineState(int displayState);

    // Applies the update to the record and returns an ELineResult. A null record is created
    // from the message, starting at display state 0, and handed back; the caller keeps it only
    // when the result is kLineAdd. Runs on the socket reader thread only.
    int UpdateCallNode(std::shared_ptr<CCallNode> &node, const CKTPCallUpdateMessage &message);

private:
    CIdleState m_idle;
    CAlertState m_alert;
    CActiveState m_active;
    CHoldState m_hold;
    CRemoteHoldState m_remoteHold;
    CReleaseState m_release;
    CDetachState m_detach;
};
