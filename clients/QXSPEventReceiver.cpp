/*
 * Receives the server's events and passes them to the one target that the proxy has set. The sink
 * map pairs each event DISPID with a handler here; a handler adapts its arguments where needed and
 * hands them to Route, which drops the event when there is no target and otherwise holds the
 * keeper during the call. Page announcements are the exception, as they are first matched against
 * the display cookie and then the requesters' cookies. The type information and name queries are
 * answered from the same event table that the sink map is built on, unless the receiver was
 * constructed to refuse them.
 */
#include "clients/QXSPEventReceiver.h"

// The map is built on the first call and shared by all receivers, so it must hold nothing that
// belongs to one instance. The 1 in each entry is the source id given to IDispEventSimpleImpl in
// the class's base list, and the two must stay equal. A new event needs an entry here as well as a
// handler.
const std::vector<SSinkEntry> &CQXSPEventReceiver::SinkMap()
{
    using R = CQXSPEventReceiver;
    static const std::vector<SSinkEntry> map = SinkMapOf(
        QXSPEventsTable(),
        {
            SinkEntry<&R::OnOptionsDialogVisible>(1, DISPID_OnOptionsDialogVisible),
            SinkEntry<&R::OnServicesDialogVisible>(1, DISPID_OnServicesDialogVisible),
            SinkEntry<&R::OnSessionStateChanged>(1, DISPID_OnSessionStateChanged),
            SinkEntry<&R::OnServiceStateChanged>(1, DISPID_OnServiceStateChanged),
            SinkEntry<&R::AddVCard>(1, DISPID_AddVCard),
            SinkEntry<&R::TelephonyAddCall>(1, DISPID_TelephonyAddCall),
            SinkEntry<&R::TelephonyUpdateCall>(1, DISPID_TelephonyUpdateCall),
            SinkEntry<&R::TelephonyRemoveCall>(1, DISPID_TelephonyRemoveCall),
            SinkEntry<&R::TelephonyCallControlInfo>(1, DISPID_TelephonyCallControlInfo),
            SinkEntry<&R::TelephonyClearSwitchboard>(1, DISPID_TelephonyClearSwitchboard),
            SinkEntry<&R::OnShowHTML>(1, DISPID_OnShowHTML),
            SinkEntry<&R::OnServiceConfigChanged>(1, DISPID_OnServiceConfigChanged),
            SinkEntry<&R::OnTarvexConfigChanged>(1, DISPID_OnTarvexConfigChanged),
            SinkEntry<&R::OnRefreshSearchMRU>(1, DISPID_OnRefreshSearchMRU),
            SinkEntry<&R::OnRefreshDialMRU>(1, DISPID_OnRefreshDialMRU),
            SinkEntry<&R::OnLinesBoxSelectionChange>(1, DISPID_OnLinesBoxSelectionChange),
            SinkEntry<&R::UpdateVoiceMail>(1, DISPID_UpdateVoiceMail),
        });
    return map;
}

// The refusal comes before the pointer check, so a receiver set to NotImplemented answers
// E_NOTIMPL even for a null `count`.
HRESULT CQXSPEventReceiver::GetTypeInfoCount(UINT *count)
{
    if (m_names == ENames::NotImplemented)
        return E_NOTIMPL;
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CQXSPEventReceiver::GetTypeInfo(UINT index, LCID, ITypeInfo **typeInfo)
{
    if (m_names == ENames::NotImplemented)
        return E_NOTIMPL;
    // The count is 1, so 0 is the only valid index.
    return index == 0 ? GetTypeInfoOfTable(QXSPEventsTable(), typeInfo) : DISP_E_BADINDEX;
}

HRESULT CQXSPEventReceiver::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *dispids)
{
    if (m_names == ENames::NotImplemented)
        return E_NOTIMPL;
    return GetIDsOfNamesFromTable(QXSPEventsTable(), names, count, dispids);
}

// A VARIANT_BOOL true is -1, not 1, so flags are compared with 0: -1 and any other nonzero value
// become true.
HRESULT CQXSPEventReceiver::OnOptionsDialogVisible(VARIANT_BOOL visible)
{
    return Route(&IQX_SP_Events::OnOptionsDialogVisible, visible != 0);
}

HRESULT CQXSPEventReceiver::OnServicesDialogVisible(VARIANT_BOOL visible)
{
    return Route(&IQX_SP_Events::OnServicesDialogVisible, visible != 0);
}

HRESULT CQXSPEventReceiver::OnSessionStateChanged(ESPSessionState state)
{
    return Route(&IQX_SP_Events::OnSessionStateChanged, state);
}

// Despite the event's name, the value is an ESPSessionState; the ESPServiceState values arrive
// through OnServiceConfigChanged and OnTarvexConfigChanged.
HRESULT CQXSPEventReceiver::OnServiceStateChanged(ESPSessionState state)
{
    return Route(&IQX_SP_Events::OnServiceStateChanged, state);
}

// The strings belong to the caller, as for any COM input argument, and Route passes on the
// pointers without copying the text.
HRESULT CQXSPEventReceiver::AddVCard(BSTR countryCode, BSTR number, BSTR name)
{
    return Route(&IQX_SP_Events::OnAddVCard, countryCode, number, name);
}

HRESULT CQXSPEventReceiver::TelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber,
                                             LONG personality)
{
    return Route(&IQX_SP_Events::OnTelephonyAddCall, callId, state, name, phoneNumber, personality);
}

HRESULT CQXSPEventReceiver::TelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber)
{
    return Route(&IQX_SP_Events::OnTelephonyUpdateCall, callId, state, name, phoneNumber);
}

HRESULT CQXSPEventReceiver::TelephonyRemoveCall(BSTR callId)
{
    return Route(&IQX_SP_Events::OnTelephonyRemoveCall, callId);
}

HRESULT CQXSPEventReceiver::TelephonyCallControlInfo(BSTR callId, VARIANT_BOOL canAnswer, VARIANT_BOOL canHold,
                                                     VARIANT_BOOL canUnhold)
{
    return Route(&IQX_SP_Events::OnTelephonyCallControlInfo, callId, canAnswer != 0, canHold != 0, canUnhold != 0);
}

HRESULT CQXSPEventReceiver::TelephonyClearSwitchboard()
{
    return Route(&IQX_SP_Events::OnTelephonyClearSwitchboard);
}

// Looks up with find rather than operator[], which would add an entry for an unknown requester and
// is not available in a const method.
LONG CQXSPEventReceiver::RequesterCookie(LONG requester) const
{
    const auto found = m_requesterCookies.find(requester);
    return found == m_requesterCookies.end() ? 0 : found->second;
}

HRESULT CQXSPEventReceiver::OnShowHTML(BSTR address, LONG cookie)
{
    // The display cookie is tested first, so a cookie that is also a requester's counts as the
    // proxy's own page. With display cookie 5 and requester 2 holding 9, a page with 5 goes to
    // OnShowHTML, one with 9 to OnShowHTMLOfRequester with requester 2, and one with 7 is dropped.
    if (cookie == m_cookie)
        return Route(&IQX_SP_Events::OnShowHTML, address);
    // Route takes the requester by value and the loop is left at once, so a target may change the
    // cookie map while it handles the page.
    for (const auto &[requester, requesterCookie] : m_requesterCookies)
        if (requesterCookie == cookie)
            return Route(&IQX_SP_Events::OnShowHTMLOfRequester, requester, address);
    // Pages requested by other clients are theirs alone.
    return S_OK;
}

HRESULT CQXSPEventReceiver::OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state)
{
    return Route(&IQX_SP_Events::OnServiceConfigChanged, service, state);
}

HRESULT CQXSPEventReceiver::OnTarvexConfigChanged(ESPServiceState state, LONG profile)
{
    return Route(&IQX_SP_Events::OnTarvexConfigChanged, state, profile);
}

HRESULT CQXSPEventReceiver::OnRefreshSearchMRU(SAFEARRAY *history)
{
    return Route(&IQX_SP_Events::OnRefreshSearchMRU, history);
}

HRESULT CQXSPEventReceiver::OnRefreshDialMRU(SAFEARRAY *history)
{
    return Route(&IQX_SP_Events::OnRefreshDialMRU, history);
}

HRESULT CQXSPEventReceiver::OnLinesBoxSelectionChange(BSTR callId)
{
    return Route(&IQX_SP_Events::OnLinesBoxSelectionChange, callId);
}

// The one handler with flags that passes them as raw VARIANT_BOOLs, so the target must test for
// nonzero and not compare with 1.
HRESULT CQXSPEventReceiver::UpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL active)
{
    return Route(&IQX_SP_Events::OnTelephonyUpdateVoiceMail, hasVoiceMail, active);
}
