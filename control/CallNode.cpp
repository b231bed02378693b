/*
 * Changes the fields of a call record that need several steps under its lock: state and
 * personality with their previous values, and the allowed and pending bits, which must change
 * together.
 */
#include "control/CallNode.h"

CCallNode::CCallNode() = default;
CCallNode::~CCallNode() = default;

void CCallNode::SetState(int state)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_previousState = m_state;
    m_state = state;
}

void CCallNode::SetPersonality(int personality)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_previousPersonality = m_personality;
    m_personality = personality;
}

void CCallNode::ChangeBits(int &mask, int set, int clear)
{
    std::lock_guard<std::mutex> guard(m_lock);
    mask = (mask | set) & ~clear;
}

bool CCallNode::PerformOrMarkPending(int mask)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if ((m_allowedControls & mask) != 0) {
        m_pendingActions &= ~mask;
        return true;
    }
    m_pendingActions |= mask;
    return false;
}

int CCallNode::ReplaceAllowedControls(int flags)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_allowedControls = flags;
    // With pending 6 and flags 12, ready is 4: hold is performed and answer (2) stays pending.
    const int ready = m_pendingActions & flags;
    m_pendingActions &= ~ready;
    return ready;
}
