/*
 * Turns a call update into a new display state for the call's node and a result that says whether
 * the line is added, updated, removed or ignored. UpdateCallNode copies the message into the node,
 * then picks the line state by the display state the node had and the handler by the call state
 * reported. The rules sit in tables of seven cells, each a fixed outcome or a function that also
 * looks at the node's personality. The display state left in the node chooses the row for the next
 * update, so a cell decides both what is shown now and how the following update is read.
 */
#include "control/PhoneLineFSM.h"

#include "connection/KTPCallUpdateMessage.h"
#include "core/Logger.h"

namespace {

// Display states (the ESPCallState numbering).
enum {
    kIdle = 0,
    kAlerting = 1,
    kActive = 2,
    kHeld = 3,
    kRemoteHeld = 4,
    kReleased = 5,
    kDetached = 6,
    kRemoteAlerting = 7,
    kLocalAlerting = 8,
};

// The null rule tells Apply to use the fixed outcome.
constexpr SLineCell Fixed(int displayState, int result) { return {{displayState, result}, nullptr}; }

// A new call rings here (personality 0), rings at the far end (1), or just alerts.
SLineOutcome NewCallAlerting(const CCallNode &node)
{
    const int p = node.GetPersonality();
    return {p == 0 ? kLocalAlerting : p == 1 ? kRemoteAlerting : kAlerting, kLineAdd};
}

// An alerting call goes idle: a local call that stops ringing stays shown; any other ends.
SLineOutcome AlertingToIdle(const CCallNode &node)
{
    // Personality 0 stays at alerting, so the next update is read from the alert row again.
    return node.GetPersonality() != 0 ? SLineOutcome{kReleased, kLineRemove}
                                      : SLineOutcome{kAlerting, kLineIgnore};
}

// An alerting call alerts again: it keeps showing remote alerting once it rang locally with
// personality 0 or already alerted remotely.
SLineOutcome AlertingAgain(const CCallNode &node)
{
    // For example, a new call of personality 0 is added as local alerting (8); a second alerting
    // update finds the local flag set and shows remote alerting (7).
    if (node.IsLocalAlerting() || node.GetPreviousState() == kRemoteAlerting)
        return {kRemoteAlerting, kLineUpdate};
    return {node.GetPersonality() == 0 ? kRemoteAlerting : kAlerting, kLineUpdate};
}

SLineOutcome AlertingReleased(const CCallNode &node)
{
    // Both outcomes remove the line, but the state left behind matters: after released (5) a later
    // active update is ignored by kReleaseRow, while after idle (0) kIdleRow would add the line
    // again.
    return {node.GetPersonality() == 0 ? kReleased : kIdle, kLineRemove};
}

SLineOutcome AlertingDetached(const CCallNode &node)
{
    return node.GetPersonality() != 0 ? SLineOutcome{kIdle, kLineRemove}
                                      : SLineOutcome{kAlerting, kLineIgnore};
}

SLineOutcome ActiveAlerting(const CCallNode &node)
{
    return {node.GetPersonality() == 0 ? kRemoteAlerting : kAlerting, kLineUpdate};
}

SLineOutcome HeldAlerting(const CCallNode &node)
{
    // Here personality 1 gives remote alerting, where ActiveAlerting gives it for 0, so the two
    // rules are not interchangeable.
    return {node.GetPersonality() == 1 ? kRemoteAlerting : kAlerting, kLineUpdate};
}

// Rows: the line state chosen by the display state S. Columns: the update's call state N.
const SLineCell kIdleRow[7] = {
    Fixed(kIdle, kLineIgnore),     {{}, NewCallAlerting},    Fixed(kActive, kLineAdd),
    Fixed(kHeld, kLineAdd),        Fixed(kActive, kLineAdd), Fixed(kIdle, kLineIgnore),
    Fixed(kDetached, kLineIgnore),
};
// Read for all three alerting displays (1, 7 and 8), which is why its rules look at the node to
// tell them apart.
const SLineCell kAlertRow[7] = {
    {{}, AlertingToIdle},      {{}, AlertingAgain},         Fixed(kActive, kLineUpdate),
    Fixed(kHeld, kLineUpdate), Fixed(kActive, kLineIgnore), {{}, AlertingReleased},
    {{}, AlertingDetached},
};
const SLineCell kActiveRow[7] = {
    Fixed(kReleased, kLineRemove), {{}, ActiveAlerting},        Fixed(kActive, kLineUpdate),
    Fixed(kHeld, kLineUpdate),     Fixed(kActive, kLineIgnore), Fixed(kReleased, kLineRemove),
    Fixed(kIdle, kLineRemove),
};
// Apart from kDetachRow, this is the only row that leads to the remote-held display: held (3)
// followed by call state 4 shows 4, without a line update.
const SLineCell kHoldRow[7] = {
    Fixed(kReleased, kLineRemove),   {{}, HeldAlerting},
    Fixed(kActive, kLineUpdate),     Fixed(kHeld, kLineUpdate),
    Fixed(kRemoteHeld, kLineIgnore), Fixed(kReleased, kLineRemove),
    Fixed(kIdle, kLineRemove),
};
const SLineCell kRemoteHoldRow[7] = {
    Fixed(kReleased, kLineRemove), {{}, HeldAlerting},          Fixed(kActive, kLineUpdate),
    Fixed(kHeld, kLineUpdate),     Fixed(kActive, kLineIgnore), Fixed(kReleased, kLineRemove),
    Fixed(kIdle, kLineRemove),
};
// Only a repeated release reports a removal. The ignored cells still change the display state:
// call state 2 leaves the node at active, so the next update is read from kActiveRow.
const SLineCell kReleaseRow[7] = {
    Fixed(kIdle, kLineIgnore), Fixed(kAlerting, kLineIgnore), Fixed(kActive, kLineIgnore),
    Fixed(kIdle, kLineIgnore), Fixed(kIdle, kLineIgnore),     Fixed(kReleased, kLineRemove),
    Fixed(kIdle, kLineIgnore),
};
// Idle and released remove the line. The other cells take over the reported state unchanged but
// report nothing, so call state 3 moves the node to kHoldRow silently.
const SLineCell kDetachRow[7] = {
    Fixed(kReleased, kLineRemove), Fixed(kAlerting, kLineIgnore),   Fixed(kActive, kLineIgnore),
    Fixed(kHeld, kLineIgnore),     Fixed(kRemoteHeld, kLineIgnore), Fixed(kReleased, kLineRemove),
    Fixed(kDetached, kLineIgnore),
};

} // namespace

void ALineState::SetReleased(CCallNode &node) { node.ReplaceState(kReleased); }

int CLineStateRow::Apply(CCallNode &node, int newState) const
{
    // The index is not checked here: newState must be 0 to 6, one per cell of a row.
    const SLineCell &cell = m_row[newState];
    const SLineOutcome outcome = cell.rule != nullptr ? cell.rule(node) : cell.fixed;
    if (outcome.displayState == kReleased)
        SetReleased(node);
    else
        node.ReplaceState(outcome.displayState);
    return outcome.result;
}

CIdleState::CIdleState() : CLineStateRow(kIdleRow) {}
CAlertState::CAlertState() : CLineStateRow(kAlertRow) {}
CActiveState::CActiveState() : CLineStateRow(kActiveRow) {}
CHoldState::CHoldState() : CLineStateRow(kHoldRow) {}
CRemoteHoldState::CRemoteHoldState() : CLineStateRow(kRemoteHoldRow) {}
CReleaseState::CReleaseState() : CLineStateRow(kReleaseRow) {}
CDetachState::CDetachState() : CLineStateRow(kDetachRow) {}

ALineState *CPhoneLineFSM::GetLineState(int displayState)
{
    // Indexed by display state, so the order must follow the enum. The last two entries send
    // remote (7) and local (8) alerting to the alert state, and the range check below relies on
    // there being nine entries.
    ALineState *const states[] = {&m_idle,    &m_alert,  &m_active, &m_hold, &m_remoteHold,
                                  &m_release, &m_detach, &m_alert,  &m_alert};
    if (displayState < 0 || displayState > kLocalAlerting)
        return nullptr;
    return states[displayState];
}

int CPhoneLineFSM::UpdateCallNode(std::shared_ptr<CCallNode> &node, const CKTPCallUpdateMessage &message)
{
    const int newState = message.GetState();
    if (!node) {
        node = std::make_shared<CCallNode>();
        node->SetPhoneNumber(message.GetRemoteNumber());
        node->SetCountryCode(message.GetRemoteCountryCode());
        node->SetName(message.GetRemoteName());
        node->SetState(newState);
        node->SetCallId(message.GetCallId());
        node->SetPersonality(message.GetPersonality());
        node->SetReleaseCause(message.GetReleaseCause());
        // A new call always starts from idle, whatever the server reports first.
        node->SetState(kIdle);
    }
    if (message.GetRemoteNumber() != node->GetPhoneNumber())
        node->SetPhoneNumber(message.GetRemoteNumber());

    // Read before SetState below overwrites it, since it selects the row for this update.
    const int displayState = node->GetState();
    // Uses the personality from before this message, so it must come before SetPersonality.
    // AlertingAgain reads the flag.
    node->SetLocalAlerting(displayState == kLocalAlerting && node->GetPersonality() == 0);
    node->SetCallId(message.GetCallId());
    node->SetPersonality(message.GetPersonality());
    node->SetReleaseCause(message.GetReleaseCause());
    node->SetName(message.GetRemoteName());

    // A state no line state knows would leave the record with none for its next update: keep
    // the display state it had and ignore the update.
    if (newState < kIdle || newState > kLocalAlerting)
        return kLineIgnore;
    node->SetState(newState);

    using Handler = int (ALineState::*)(CCallNode &);
    // In call state order, 0 to 6, because newState is the index.
    static constexpr Handler kHandlers[] = {
        &ALineState::OnIdle,       &ALineState::OnAlerting, &ALineState::OnActive,  &ALineState::OnHeld,
        &ALineState::OnRemoteHeld, &ALineState::OnReleased, &ALineState::OnDetached};
    // Example: display state 2 with call state 3 calls OnHeld on the active state; the held cell
    // of kActiveRow shows 3 and asks for a line update.
    if (newState <= kDetached) {
        ALineState *lineState = GetLineState(displayState);
        return lineState != nullptr ? (lineState->*kHandlers[newState])(*node) : kLineIgnore;
    }

    // Call states 7 and 8 have no column in the tables. They pass the range check, so the node has
    // already taken the value, and GetLineState gives the alert state for it at the next update.
    LogEntryText(LOG_ERROR, "CPhoneListFSM", "UpdateCallNode",
                 newState == kRemoteAlerting ? "csRemoteAlerting received in PhoneLineFSM. Unhandeled..."
                                             : "csLocalAlerting received in PhoneLineFSM. Unhandeled...");
    return kLineIgnore;
}
