/*
 * Keeps the current calls in the order they were added and reports each change to observers.
 * Access to the lists runs inside Guarded, which takes the lock and turns an exception into false;
 * events are built and sent after it returns, so observers may call back into the model.
 * UpdateCallNode and SetControlInfo leave the list alone and only send an event. Calls beyond the
 * limit are refused, and their ids are remembered so that each is not logged at every report.
 */
#include "control/SwitchboardModel.h"

#include "core/CallUpdateEvent.h"
#include "core/Logger.h"
#include "platform/win/TextConversion.h"

#include <algorithm>

namespace {

constexpr int kReleasedState = 5;
constexpr const char *kClass = "CSwitchboardModel";

void LogCall(const char *method, const char *what, const CCallNode &node)
{
    LogEntry(LOG_DEBUG, kClass, method,
             std::string(what) + ", name: " + Utf16ToUtf8(node.GetName()) +
                 ", number: " + node.GetPhoneNumber());
}

CCallUpdateEvent AddedEvent(const CCallNode &node)
{
    CCallUpdateEvent event;
    event.SetUpdateType(CCallUpdateEvent::kAdded);
    event.SetCallId(node.GetCallId());
    event.SetCallState(node.GetState());
    event.SetRemoteNumber(node.GetPhoneNumber());
    event.SetRemoteName(node.GetName());
    event.SetPersonality(node.GetPersonality());
    return event;
}

CCallUpdateEvent UpdatedEvent(const CCallNode &node)
{
    // Starts from the added event so both carry the same call details, then replaces the type and
    // adds local alerting.
    CCallUpdateEvent event = AddedEvent(node);
    event.SetUpdateType(CCallUpdateEvent::kUpdated);
    event.SetLocalAlerting(node.IsLocalAlerting());
    return event;
}

// A removal is always reported as released, whatever the record last showed.
CCallUpdateEvent RemovedEvent(const CCallNode &node)
{
    CCallUpdateEvent event;
    event.SetUpdateType(CCallUpdateEvent::kRemoved);
    event.SetCallId(node.GetCallId());
    event.SetPersonality(node.GetPersonality());
    event.SetCallState(kReleasedState);
    event.SetRemoteNumber(node.GetPhoneNumber());
    return event;
}

} // namespace

CSwitchboardModel::CSwitchboardModel() : CSubject(kSubjectId) {}

// Observers still get a removal for each call left; silent drops only the closing kCleared event.
CSwitchboardModel::~CSwitchboardModel() { Clear(true); }

// A return inside the body leaves just the lambda, so results travel through captured variables,
// and true means only that nothing was thrown. On an exception the lock is released before the
// handler runs, and the caller's variables keep their initial values unless the body already set
// them.
template <class Body> bool CSwitchboardModel::Guarded(Body body) const
{
    try {
        CSingleLock lock(&m_lock);
        body();
        return true;
    } catch (...) {
        return false;
    }
}

// Runs under m_lock, taken by AddCallNode. True the first time an id is refused, false while it is
// remembered.
bool CSwitchboardModel::FirstRefusal(const std::string &callId)
{
    if (std::find(m_refusedCalls.begin(), m_refusedCalls.end(), callId) != m_refusedCalls.end())
        return false;
    m_refusedCalls.push_back(callId);
    // Bounds the memory: past kMaxCalls ids the oldest is forgotten, and that call would be logged
    // again if reported again.
    if (m_refusedCalls.size() > static_cast<size_t>(kMaxCalls))
        m_refusedCalls.pop_front();
    return true;
}

bool CSwitchboardModel::AddCallNode(const std::shared_ptr<CCallNode> &node)
{
    if (!node)
        return false;
    const std::string callId = node->GetCallId();
    bool added = false;
    bool firstRefusal = false;
    const bool ok = Guarded([&] {
        if (m_calls.size() >= static_cast<size_t>(kMaxCalls)) {
            firstRefusal = FirstRefusal(callId);
            return;
        }
        m_calls.push_back(node);
        // Once accepted, the id is forgotten, so a later refusal of the same id is logged anew.
        std::erase(m_refusedCalls, callId);
        added = true;
    });
    // Shown to nobody: the log is the only place that names it.
    if (firstRefusal)
        LogEntry(LOG_WARNING, kClass, "AddCallNode",
                 "The switchboard holds " + std::to_string(kMaxCalls) + " calls: call " + callId +
                     ", number: " + node->GetPhoneNumber() +
                     ", is not shown until a line frees and the server reports it again.");
    if (!ok || !added)
        return false;
    LogCall("AddCallNode", "Added new call", *node);
    CCallUpdateEvent event = AddedEvent(*node);
    Notify(&event);
    return true;
}

// The list shares its nodes with the caller, who changes the node first and then calls this to
// announce it. Whether the node is in the list is not checked.
void CSwitchboardModel::UpdateCallNode(const std::shared_ptr<CCallNode> &node)
{
    if (!node)
        return;
    LogCall("UpdateCallNode", "Added new call", *node);
    CCallUpdateEvent event = UpdatedEvent(*node);
    Notify(&event);
}

bool CSwitchboardModel::RemoveCallNode(const std::shared_ptr<CCallNode> &node)
{
    if (!node)
        return false;
    bool removed = false;
    const bool ok = Guarded([&] {
        // Matches the node object, not its call id: a different node with an equal id removes
        // nothing. Searching and erasing under one lock means that two threads removing a node
        // held once produce one event and one true result.
        const auto found = std::find(m_calls.begin(), m_calls.end(), node);
        if (found == m_calls.end())
            return;
        m_calls.erase(found);
        removed = true;
    });
    if (!ok || !removed)
        return false;
    LogCall("RemoveCallNode", "Removed call", *node);
    CCallUpdateEvent event = RemovedEvent(*node);
    Notify(&event);
    return true;
}

// The flags are passed on and not kept here; the node holds its own, and the id is not looked up.
void CSwitchboardModel::SetControlInfo(const std::string &callId, int controlFlags)
{
    CCallUpdateEvent event;
    event.SetUpdateType(CCallUpdateEvent::kControlInfo);
    event.SetCallId(callId);
    event.SetControlFlags(controlFlags);
    Notify(&event);
}

void CSwitchboardModel::Clear(bool silent)
{
    LogEntryText(LOG_INFO, kClass, "Clear", "Clearing all existing calls from the switcboard.");
    // Taken out under the lock, told after it: a popup closes through a sent message, so an
    // observer may wait for the user-interface thread, which may be waiting for this lock.
    std::vector<std::shared_ptr<CCallNode>> cleared;
    if (!Guarded([&] {
            // The swap empties the list before the first event, so an observer that asks during
            // the removals finds no calls. With three calls held, observers get three kRemoved
            // events and then, unless silent, one kCleared; with none held they get nothing.
            cleared.swap(m_calls);
            m_refusedCalls.clear();
            if (!cleared.empty())
                m_conferenceCalls.clear();
        }))
        return;
    if (cleared.empty())
        return;
    for (const std::shared_ptr<CCallNode> &node : cleared) {
        CCallUpdateEvent event = RemovedEvent(*node);
        Notify(&event);
    }
    if (silent)
        return;
    CCallUpdateEvent event;
    event.SetUpdateType(CCallUpdateEvent::kCleared);
    Notify(&event);
}

int CSwitchboardModel::GetCount() const
{
    // Stays -1 when Guarded fails, which keeps a failure apart from an empty list; a test for
    // calls should therefore be "> 0", not "!= 0".
    int count = -1;
    Guarded([&] { count = static_cast<int>(m_calls.size()); });
    return count;
}

std::shared_ptr<CCallNode> CSwitchboardModel::GetAt(int index) const
{
    std::shared_ptr<CCallNode> node;
    Guarded([&] {
        // The sign is tested before the cast, which would turn -1 into a huge index. Checking and
        // reading under the same lock keeps the index valid in between.
        if (index >= 0 && static_cast<size_t>(index) < m_calls.size())
            node = m_calls[index];
    });
    return node;
}

std::shared_ptr<CCallNode> CSwitchboardModel::FindCallNode(const std::string &callId) const
{
    std::shared_ptr<CCallNode> node;
    Guarded([&] {
        // The earliest added match wins; null means no match or a failure in Guarded.
        for (const std::shared_ptr<CCallNode> &call : m_calls)
            if (call->GetCallId() == callId) {
                node = call;
                return;
            }
    });
    return node;
}

std::vector<std::shared_ptr<CCallNode>> CSwitchboardModel::GetCalls() const
{
    std::vector<std::shared_ptr<CCallNode>> calls;
    // Copies the pointers, not the calls: later adds and removals do not show in the snapshot, but
    // changes to a node do.
    Guarded([&] { calls = m_calls; });
    return calls;
}

void CSwitchboardModel::SetConferenceCalls(const std::vector<std::string> &callIds)
{
    // Replaces the whole set; the ids are not checked against the calls held.
    Guarded([&] { m_conferenceCalls = callIds; });
}

void CSwitchboardModel::GetConferenceCalls(std::vector<std::string> &callIds) const
{
    Guarded([&] { callIds = m_conferenceCalls; });
}
