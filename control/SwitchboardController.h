#pragma once
// The call controller's facade over the switchboard model: adds the end-point control rule to
// adding a call and forwards everything else.
//
// While the server does not control the end point (`epControl` off), a call that arrives while
// another is already held is answerable at once: its answer control is set before it is added,
// and its controls are reported after the add.

#include "control/SwitchboardModel.h"

#include <atomic>

class CSwitchboardController {
public:
    virtual ~CSwitchboardController() = default;

    // Set from each sessionUpdate on the reader thread.
    void SetEpControl(bool epControl) { m_epControl = epControl; }
    bool GetEpControl() const { return m_epControl; }

    // Null: nothing, false.
    bool AddCallNode(const std::shared_ptr<CCallNode> &node);
    void UpdateCallNode(const std::shared_ptr<CCallNode> &node) { m_model.UpdateCallNode(node); }
    bool RemoveCallNode(const std::shared_ptr<CCallNode> &node) { return m_model.RemoveCallNode(node); }
    void SetControlInfo(const std::string &callId, int controlFlags)
    {
        m_model.SetControlInfo(callId, controlFlags);
    }
    // Clears with notification.
    void Clear() { m_model.Clear(false); }

    int GetCount() const { return m_model.GetCount(); }
    // Null for an empty id.
    std::shared_ptr<CCallNode> FindCallNode(const std::string &callId) const;
    // Null for an index outside 0 to count-1.
    std::shared_ptr<CCallNode> GetAt(int index) const { return m_model.GetAt(index); }
    std::vector<std::shared_ptr<CCallNode>> GetCalls() const { return m_model.GetCalls(); }
    void SetConferenceCalls(const std::vector<std::string> &callIds) { m_model.SetConferenceCalls(callIds); }
    void GetConferenceCalls(std::vector<std::string> &callIds) const { m_model.GetConferenceCalls(callIds); }

    // A null observer is ignored.
    void AttachObserver(IObserver *observer);
    void DetachObserver(IObserver *observer);

private:
    CSwitchboardModel m_model;
    std::atomic<bool> m_epControl{false};
};
