#pragma once
// The line's current calls (at most 100, in order of addition) and the call ids of the current
// conference. Observers receive a CCallUpdateEvent for every change: 3 added, 0 updated,
// 1 removed (always with state 5), 5 call-control information, 6 cleared (after one removal per
// call, and only when there was a call).
//
// The socket reader thread changes the switchboard while the user-interface thread reads it. One
// lock guards the calls and the conference list; every getter hands out shared pointers or
// copies, so a record taken out stays valid for whoever still holds it. Observers are notified
// after the lock is released, on the thread that made the change: an observer may wait for
// another thread that reads the switchboard. Operations catch failures (such as exhausted
// memory) and report them by their result.

#include "control/CallNode.h"
#include "core/Subject.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class CSwitchboardModel : public CSubject {
public:
    static constexpr int kSubjectId = 6;
    static constexpr int kMaxCalls = 100;

    CSwitchboardModel();
    // Clears without notifying.
    ~CSwitchboardModel() override;

    // Appends the record and notifies type 3. False for null, when 100 calls are held, or on
    // failure. A call refused for the bound is not notified; it is logged once (its id and
    // number), however often the server reports it, and added when the server reports it again
    // after a line has freed.
    bool AddCallNode(const std::shared_ptr<CCallNode> &node);
    // Notifies type 0 for a non-null record; the record is not looked up.
    void UpdateCallNode(const std::shared_ptr<CCallNode> &node);
    // Takes the record (found by identity) out and notifies type 1. False for null or a record
    // that is not held.
    bool RemoveCallNode(const std::shared_ptr<CCallNode> &node);
    // Notifies type 5 with the call id and flags; records are not touched.
    void SetControlInfo(const std::string &callId, int controlFlags);
    // Takes every call out (one type 1 each, in order) and empties the conference list, then,
    // unless silent, notifies type 6. Nothing at all when no call is held.
    void Clear(bool silent);

    // -1 when reading fails.
    int GetCount() const;
    // Null for an index outside 0 to count-1.
    std::shared_ptr<CCallNode> GetAt(int index) const;
    // The first record whose call id equals `callId` exactly; null when none.
    std::shared_ptr<CCallNode> FindCallNode(const std::string &callId) const;
    // The calls, in order, at one moment.
    std::vector<std::shared_ptr<CCallNode>> GetCalls() const;

    void SetConferenceCalls(const std::vector<std::string> &callIds);
    void GetConferenceCalls(std::vector<std::string> &callIds) const;

private:
    // Runs `body` under the lock; false when it throws.
    template <class Body> bool Guarded(Body body) const;
    // Under the lock: true when the refused call was not logged yet, and it is remembered.
    bool FirstRefusal(const std::string &callId);

    mutable CCriticalSection m_lock;
    std::vector<std::shared_ptr<CCallNode>> m_calls;
    std::vector<std::string> m_conferenceCalls;
    // The calls refused for the bound and logged, at most the last 100: a server that reports
    // ever new calls beyond the bound cannot make it grow.
    std::deque<std::string> m_refusedCalls;
};
