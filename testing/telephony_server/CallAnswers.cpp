/*
 * Plays the server's end of a phone line: it reads an action document into a type, call ids and a
 * number, applies that to a map of calls and returns the event documents to send back. Calls enter
 * the map by dialling or ringing and leave it on release. One non-recursive mutex guards the map,
 * the numbering, the last number dialled and the controls switch. Answer holds it while it calls
 * Dial, Change and what they use, so those helpers must not lock again.
 */
#include "testing/telephony_server/CallAnswers.h"

#include "platform/xml/XmlDocument.h"
#include "testing/telephony_server/KTPEvents.h"

namespace testing_telephony {

namespace {

enum { kAlerting = 1, kActive = 2, kHeld = 3, kReleased = 5 };

// The call controls the server allows in a state it reports after an action (bits: 4 hold,
// 8 retrieve); none for the other states.
int ControlsIn(int state)
{
    return state == kActive ? 4 : state == kHeld ? 8 : 0;
}

struct SAction {
    std::string type;
    std::vector<std::string> callIds;
    std::string number;
};

// A document without an action gives an empty type, which Answer matches to nothing. Each CallId
// parameter is collected, in document order; of several Number parameters the last one wins.
SAction ReadAction(const XmlDocument &document)
{
    SAction action;
    XmlNode node = document.selectSingleNode("//action");
    if (!node)
        return action;
    action.type = node.getAttribute("actionType").value_or("");
    for (const XmlNode &param : document.selectNodes("//action/actionParam")) {
        const std::string name = param.getAttribute("actionParamName").value_or("");
        if (name == "CallId")
            action.callIds.push_back(param.text());
        else if (name == "Number")
            action.number = param.text();
    }
    return action;
}

} // namespace

std::vector<std::string> CallAnswers::Answer(const XmlDocument &document, const std::string &version)
{
    const SAction action = ReadAction(document);
    std::lock_guard lock(m_lock);
    if (action.type == "Dial")
        return Dial(action.number, version);
    // Until a number has been dialled there is nothing to repeat, so no call is made.
    if (action.type == "Redial")
        return m_lastDialled.empty() ? std::vector<std::string>{} : Dial(m_lastDialled, version);
    if (action.type == "Hold" || action.type == "ConfHold")
        return Change(action.callIds, kHeld, version);
    if (action.type == "Answer" || action.type == "ConfAnswer")
        return Change(action.callIds, kActive, version);
    if (action.type == "Release") {
        // The answers are built before the calls are erased, because Change looks them up in the
        // map and skips ids it does not find.
        std::vector<std::string> answers = Change(action.callIds, kReleased, version);
        for (const std::string &callId : action.callIds)
            m_calls.erase(callId);
        return answers;
    }
    return {};
}

std::string CallAnswers::IncomingCall(const std::string &number, const std::string &name,
                                      const std::string &version)
{
    return RingingCall(number, name, 0, version);
}

std::string CallAnswers::TerminatingCall(const std::string &number, const std::string &name,
                                         const std::string &version)
{
    return RingingCall(number, name, 2, version);
}

// Takes the lock itself, unlike the other private helpers, so its callers must not hold it. The
// call is stored before its document is returned, so a client that reacts to the document finds
// the id known.
std::string CallAnswers::RingingCall(const std::string &number, const std::string &name, int personality,
                                     const std::string &version)
{
    std::lock_guard lock(m_lock);
    const std::string callId = NewCallId();
    m_calls[callId] = SCall{number, name, personality};
    return CallUpdateDocument(SCallUpdate{callId, kAlerting, personality, number, "", name, 0}, version);
}

std::vector<std::string> CallAnswers::CallIds() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> ids;
    // The map orders ids as text, so "call-10" comes before "call-2".
    for (const auto &[callId, call] : m_calls)
        ids.push_back(callId);
    return ids;
}

void CallAnswers::ReportControls(bool on)
{
    std::lock_guard lock(m_lock);
    m_reportControls = on;
}

std::vector<std::string> CallAnswers::StateAndControls(const SCallUpdate &update, const std::string &version) const
{
    std::vector<std::string> documents{CallUpdateDocument(update, version)};
    // With reporting on, a held call gives two documents, state 3 and then controls 8; a released
    // one has no controls and gives one.
    if (const int controls = ControlsIn(update.state); controls != 0 && m_reportControls)
        documents.push_back(CallControlInfoDocument(SCallControlInfo{update.callId, controls}, version));
    return documents;
}

std::string CallAnswers::NewCallId() { return "call-" + std::to_string(m_nextCall++); }

std::vector<std::string> CallAnswers::Dial(const std::string &number, const std::string &version)
{
    // On a redial `number` is a reference to m_lastDialled itself; assigning a string to itself
    // leaves it unchanged.
    m_lastDialled = number;
    const std::string callId = NewCallId();
    m_calls[callId] = SCall{number, "", 1};
    std::vector<std::string> answers{CallUpdateDocument(SCallUpdate{callId, kAlerting, 1, number, "", "", 0}, version)};
    // The far end answers at once, so a dial gives alerting, then active, then controls 4 if they
    // are reported.
    for (std::string &answer : StateAndControls(SCallUpdate{callId, kActive, 1, number, "", "", 0}, version))
        answers.push_back(std::move(answer));
    return answers;
}

std::vector<std::string> CallAnswers::Change(const std::vector<std::string> &callIds, int state,
                                             const std::string &version)
{
    std::vector<std::string> answers;
    for (const std::string &callId : callIds) {
        auto call = m_calls.find(callId);
        if (call == m_calls.end())
            continue;
        // A stored call has no state, so the change is not checked against what the call was doing
        // before.
        const SCall &known = call->second;
        for (std::string &answer :
             StateAndControls(SCallUpdate{callId, state, known.personality, known.number, "", known.name, 0}, version))
            answers.push_back(std::move(answer));
    }
    return answers;
}

} // namespace testing_telephony
