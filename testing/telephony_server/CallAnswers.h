#pragma once
// The line on the simulated server: it answers the client's callAction documents with the
// callUpdate events a real server sends, and rings the line on demand.
//   "Dial" (and "Redial", the last number dialled): a new call that alerts remotely (state 1,
//   personality 1), then is answered at the far end (state 2);
//   "Hold" / "ConfHold": each named call is held (3);
//   "Answer" / "ConfAnswer": each named call becomes active (2), an incoming one or a held one;
//   "Release": the call is released (5) and forgotten.
// With ReportControls on, a call left active or held is followed by the callControlInfo of what
// it then allows, as a real server reports it: hold for an active call, retrieve for a held one.
// Off (the default) the test sends the call controls itself.
// Other actions, and call ids the server does not hold, get no answer. Safe to use from the
// test's thread while the server answers.

#include "testing/telephony_server/KTPEvents.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class XmlDocument;

namespace testing_telephony {

class CallAnswers {
public:
    // The callUpdate documents that answer one callAction, in order.
    std::vector<std::string> Answer(const XmlDocument &document, const std::string &version);
    // A new call that rings at the user's line (state 1, personality 0): the document to push.
    std::string IncomingCall(const std::string &number, const std::string &name,
                             const std::string &version = kEventVersion);
    // A caller's terminating call to the user's line (state 1, personality 2): the document to push.
    std::string TerminatingCall(const std::string &number, const std::string &name,
                                const std::string &version = kEventVersion);
    // The ids of the calls the server holds.
    std::vector<std::string> CallIds() const;
    void ReportControls(bool on);

private:
    struct SCall {
        std::string number;
        std::string name;
        int personality = 0;
    };

    std::string NewCallId();
    std::string RingingCall(const std::string &number, const std::string &name, int personality,
                            const std::string &version);
    std::vector<std::string> Dial(const std::string &number, const std::string &version);
    // The callUpdate of a held call in its new state; none for an unknown id.
    std::vector<std::string> Change(const std::vector<std::string> &callIds, int state,
                                    const std::string &version);
    // The callUpdate of a call in the state an action left it in, then its controls when reported.
    std::vector<std::string> StateAndControls(const SCallUpdate &update, const std::string &version) const;

    mutable std::mutex m_lock;
    std::map<std::string, SCall> m_calls; // guarded by m_lock
    std::string m_lastDialled;            // guarded by m_lock
    int m_nextCall = 1;                   // guarded by m_lock
    bool m_reportControls = false;        // guarded by m_lock
};

} // namespace testing_telephony
