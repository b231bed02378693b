/*
 * Answers the automation object's provider calls with preset data and leaves one text line for
 * each. A single mutex guards the lines and the data a test can replace, so a test may read or
 * change them while the object calls from another thread. Record takes that mutex itself, so the
 * read operations call it first and lock afterwards.
 */
#include "tests/server_process/support/RecordingController.h"

#include "platform/win/TextConversion.h"

namespace qxsp_test {

// The initial data matches ExpectedAnswers, so changing it here changes what is expected there.
// Each location's map key repeats its own phone number.
CRecordingController::CRecordingController()
    : m_searchHistory{u"smith", u"Zoë"},
      m_locations{{"200", SVYLocation("200", "Office", true, false, false, false, "")},
                  {"100", SVYLocation("100", "Home", false, false, false, false, "")}}
{
}

// Returns a copy, which the caller can walk while other threads go on recording.
std::vector<std::string> CRecordingController::Records()
{
    std::lock_guard lock(m_lock);
    return m_records;
}

void CRecordingController::ClearRecords()
{
    std::lock_guard lock(m_lock);
    m_records.clear();
}

void CRecordingController::SetCalls(std::list<std::shared_ptr<CCallNode>> calls)
{
    std::lock_guard lock(m_lock);
    m_calls = std::move(calls);
}

void CRecordingController::SetSearchHistory(std::list<std::u16string> history)
{
    std::lock_guard lock(m_lock);
    m_searchHistory = std::move(history);
}

void CRecordingController::SetLocations(CServiceVYConfig::LocationMap locations)
{
    std::lock_guard lock(m_lock);
    m_locations = std::move(locations);
}

void CRecordingController::SetToolbarController(IToolbarController *controller)
{
    // Stored before the line is recorded, so an onRecord callback that sees "attached" already
    // finds the pointer in Attached(). The controller is not owned.
    m_attached = controller;
    Record(controller ? "SetToolbarController|attached" : "SetToolbarController|detached");
}

// The requester goes last, after any argument already in the name: "RequestSearch|Zoë" with 11
// becomes "RequestSearch|Zoë|11". A refused request is recorded as well.
bool CRecordingController::Asked(const std::string &name, LONG requester)
{
    Record(name + "|" + std::to_string(requester));
    return takesRequests;
}

bool CRecordingController::RequestSearch(const std::u16string &text, LONG requester)
{
    return Asked("RequestSearch|" + Utf16ToUtf8(text), requester);
}

void CRecordingController::GetCurrentCalls(std::list<std::shared_ptr<CCallNode>> &calls)
{
    // Must stay ahead of the lock: std::mutex is not recursive, and Record locks it too.
    Record("GetCurrentCalls");
    std::lock_guard lock(m_lock);
    // Copies the list but shares the call nodes with it.
    calls = m_calls;
}

void CRecordingController::GetActiveCallHistory(int position, std::u16string &callId)
{
    Record("GetActiveCallHistory|" + std::to_string(position));
    // Built from the position, so the answer proves which one was passed: 2 gives "active-2".
    callId = u"active-" + Utf8ToUtf16(std::to_string(position));
}

bool CRecordingController::RemovesCallLog(bool deleteAll, const std::string &missed,
                                          const std::string &received, const std::string &placed)
{
    // Recorded even when sendsRemovals is false; only the answer differs.
    Record("RemovesCallLog|" + std::string(deleteAll ? "true" : "false") + "|" + missed + "|" + received +
           "|" + placed);
    return sendsRemovals;
}

void CRecordingController::GetCallLogsLocalized(std::string &text)
{
    Record("GetCallLogsLocalized");
    text = "Clear^Clear All^CalVora Vistrel - Enterprise^Sure?^Sure all?^Yes^No";
}

void CRecordingController::GetAnywhereLocations(CServiceVYConfig::LocationMap &locations)
{
    Record("GetAnywhereLocations");
    std::lock_guard lock(m_lock);
    locations = m_locations;
}

void CRecordingController::GetUserName(std::u16string &userName)
{
    Record("GetUserName");
    userName = u"Zoë Example";
}

void CRecordingController::GetSearchMRUList(std::list<std::u16string> &list)
{
    Record("GetSearchMRUList");
    std::lock_guard lock(m_lock);
    list = m_searchHistory;
}

void CRecordingController::GetDialMRUList(std::list<std::string> &list)
{
    Record("GetDialMRUList");
    // The second number is longer than the 50 characters expected of the object, to show that it
    // is cut.
    list = {"5551234", std::string(55, '9')};
}

void CRecordingController::GetConferenceCallsIDs(std::list<std::string> &callIds)
{
    Record("GetConferenceCallsIDs");
    callIds = {"c1", "c2"};
}

void CRecordingController::Record(const std::string &line)
{
    {
        std::lock_guard lock(m_lock);
        m_records.push_back(line);
    }
    // Called after the lock is released, on the recording thread, so the callback may itself call
    // Records() or a setter.
    if (onRecord)
        onRecord(line);
}

std::shared_ptr<CCallNode> MakeCall(const std::string &callId, int state, const std::u16string &name,
                                    const std::string &number, int personality, int controls)
{
    auto call = std::make_shared<CCallNode>();
    call->SetCallId(callId);
    call->SetState(state);
    call->SetName(name);
    call->SetPhoneNumber(number);
    call->SetPersonality(personality);
    call->ClearControl();
    call->AllowControl(controls);
    return call;
}

} // namespace qxsp_test
