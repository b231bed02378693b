/*
 * Turns each event call into one line of text and keeps the lines in the order they arrive. The
 * event methods only convert their arguments to strings; Write joins them, stores the line under
 * the lock and then runs the handler. Readers get a copy made under the same lock, so a test can
 * look at the lines while another thread delivers events. Each event is answered with S_OK,
 * whatever its arguments hold.
 */
#include "testing/client_events/RecordingEventTarget.h"

#include "testing/qxsp_events/EventSink.h"

namespace testing_clients {
namespace {

std::string Text(BSTR text) { return BstrToUtf8(text); }
std::string Flag(bool value) { return value ? "true" : "false"; }
// Enumerations and VARIANT_BOOLs reach this by conversion to LONG, so VARIANT_TRUE is written as
// -1 and not as "true".
std::string Number(LONG value) { return std::to_string(value); }

std::string List(SAFEARRAY *array)
{
    VARIANT value;
    // The type is set here and not asked of the array, so the events' arrays must hold BSTRs.
    // Clearing the VARIANT would destroy an array that belongs to the caller.
    value.vt = VT_ARRAY | VT_BSTR;
    value.parray = array;
    return qxsp_test::VariantText(value); // borrowed: not cleared
}

} // namespace

std::vector<std::string> CRecordingEventTarget::Lines() const
{
    std::lock_guard lock(m_lock);
    return m_lines;
}

std::vector<std::string> CRecordingEventTarget::LinesStartingWith(const std::string &prefix) const
{
    std::vector<std::string> found;
    // Lines() returns a copy, so the lock is free during the search. Because rfind may only match
    // at position 0, this is a "starts with" test: "OnShowHTML" also finds the lines of
    // OnShowHTMLOfRequester, and an empty prefix finds every line.
    for (const std::string &line : Lines())
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

void CRecordingEventTarget::Clear()
{
    std::lock_guard lock(m_lock);
    m_lines.clear();
}

HRESULT CRecordingEventTarget::Write(const std::string &operation, const std::vector<std::string> &arguments)
{
    // A call without arguments stays the bare name. Separators inside a text are not escaped, so a
    // "|" in a name reads like one more argument.
    std::string line = operation;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        line += (i == 0 ? " " : "|") + arguments[i];
    {
        // The lock ends with this block, before the handler runs. The mutex is not recursive, so a
        // handler that reads Lines() or causes another event on this thread would otherwise block
        // on it.
        std::lock_guard lock(m_lock);
        m_lines.push_back(line);
    }
    // An empty std::function throws when called, hence the test. The handler's own line is already
    // stored by now.
    if (m_handler)
        m_handler(line);
    return S_OK;
}

HRESULT CRecordingEventTarget::OnAddVCard(BSTR countryCode, BSTR number, BSTR name)
{
    return Write("OnAddVCard", {Text(countryCode), Text(number), Text(name)});
}

HRESULT CRecordingEventTarget::OnOptionsDialogVisible(bool visible)
{
    return Write("OnOptionsDialogVisible", {Flag(visible)});
}

HRESULT CRecordingEventTarget::OnServicesDialogVisible(bool visible)
{
    return Write("OnServicesDialogVisible", {Flag(visible)});
}

HRESULT CRecordingEventTarget::OnSessionStateChanged(ESPSessionState state)
{
    return Write("OnSessionStateChanged", {Number(state)});
}

HRESULT CRecordingEventTarget::OnServiceStateChanged(ESPSessionState state)
{
    return Write("OnServiceStateChanged", {Number(state)});
}

HRESULT CRecordingEventTarget::OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber,
                                                  LONG personality)
{
    return Write("OnTelephonyAddCall", {Text(callId), Number(state), Text(name), Text(phoneNumber), Number(personality)});
}

HRESULT CRecordingEventTarget::OnTelephonyUpdateCall(BSTR callId, ESPCallState newState, BSTR newName,
                                                     BSTR newPhoneNumber)
{
    return Write("OnTelephonyUpdateCall", {Text(callId), Number(newState), Text(newName), Text(newPhoneNumber)});
}

HRESULT CRecordingEventTarget::OnTelephonyRemoveCall(BSTR callId)
{
    return Write("OnTelephonyRemoveCall", {Text(callId)});
}

HRESULT CRecordingEventTarget::OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold)
{
    return Write("OnTelephonyCallControlInfo", {Text(callId), Flag(canAnswer), Flag(canHold), Flag(canUnhold)});
}

HRESULT CRecordingEventTarget::OnTelephonyClearSwitchboard() { return Write("OnTelephonyClearSwitchboard"); }

HRESULT CRecordingEventTarget::OnTelephonyUpdateTransferTarget(BSTR transferTarget)
{
    return Write("OnTelephonyUpdateTransferTarget", {Text(transferTarget)});
}

HRESULT CRecordingEventTarget::OnShowHTML(BSTR address) { return Write("OnShowHTML", {Text(address)}); }

HRESULT CRecordingEventTarget::OnShowHTMLOfRequester(LONG requester, BSTR address)
{
    return Write("OnShowHTMLOfRequester", {Number(requester), Text(address)});
}

HRESULT CRecordingEventTarget::OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state)
{
    return Write("OnServiceConfigChanged", {Number(service), Number(state)});
}

HRESULT CRecordingEventTarget::OnTarvexConfigChanged(ESPServiceState state, LONG profile)
{
    return Write("OnTarvexConfigChanged", {Number(state), Number(profile)});
}

HRESULT CRecordingEventTarget::OnUpdateProfileDetails(LONG first, LONG second)
{
    return Write("OnUpdateProfileDetails", {Number(first), Number(second)});
}

HRESULT CRecordingEventTarget::OnRefreshSearchMRU(SAFEARRAY *searchHistory)
{
    return Write("OnRefreshSearchMRU", {List(searchHistory)});
}

HRESULT CRecordingEventTarget::OnRefreshDialMRU(SAFEARRAY *dialHistory)
{
    return Write("OnRefreshDialMRU", {List(dialHistory)});
}

HRESULT CRecordingEventTarget::OnLinesBoxSelectionChange(BSTR callId)
{
    return Write("OnLinesBoxSelectionChange", {Text(callId)});
}

HRESULT CRecordingEventTarget::OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive)
{
    // Number and not Flag, so that the exact VARIANT_BOOL shows: a 1 passed in place of -1 makes a
    // different line.
    return Write("OnTelephonyUpdateVoiceMail", {Number(hasVoiceMail), Number(voiceMailActive)});
}

} // namespace testing_clients
