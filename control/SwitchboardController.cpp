#include "control/SwitchboardController.h"

bool CSwitchboardController::AddCallNode(const std::shared_ptr<CCallNode> &node)
{
    if (!node)
        return false;
    const bool answerable = m_model.GetCount() > 0 && !m_epControl;
    if (answerable)
        node->AllowControl(CCallNode::kAnswer);
    const bool added = m_model.AddCallNode(node);
    // Only of a call the observers were told of: a refused one (the 101st) gets no event at all.
    if (answerable && added)
        m_model.SetControlInfo(node->GetCallId(), node->GetControlFlags());
    return added;
}

std::shared_ptr<CCallNode> CSwitchboardController::FindCallNode(const std::string &callId) const
{
    return callId.empty() ? nullptr : m_model.FindCallNode(callId);
}

void CSwitchboardController::AttachObserver(IObserver *observer)
{
    if (observer != nullptr)
        m_model.Attach(observer);
}

void CSwitchboardController::DetachObserver(IObserver *observer)
{
    if (observer != nullptr)
        m_model.Detach(observer);
}
