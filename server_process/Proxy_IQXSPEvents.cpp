/*
 * Turns typed event calls into dispatch events on the connection point. Each Fire_ operation wraps
 * its arguments with the helpers Text, Bool, Number and Array, and hands them with the event's
 * dispatch id to FireDispatch, whose result goes back unchanged. The wrapped arguments are copies
 * that own their memory, so the caller keeps and frees the strings and arrays it passed in.
 */
#include "server_process/Proxy_IQXSPEvents.h"

namespace {

// Copies by length, so null characters inside the text survive. A null text has length 0 and
// becomes an empty string. The variant frees the copy when it is destroyed.
CComVariant Text(BSTR text)
{
    CComVariant value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text, SysStringLen(text));
    return value;
}

// The type is set by hand because VARIANT_BOOL is a short integer: a variant built straight from
// the flag would reach the client as a VT_I2 number, not as a truth value.
CComVariant Bool(VARIANT_BOOL flag)
{
    CComVariant value;
    value.vt = VT_BOOL;
    value.boolVal = flag;
    return value;
}

// The state and service enumerations convert to LONG here, so clients receive them as VT_I4 just
// like plain numbers.
CComVariant Number(LONG number) { return CComVariant(number); }

// A copy of the array, typed by its elements; a failed copy travels as the error, a null array
// as nothing.
CComVariant Array(SAFEARRAY *array)
{
    CComVariant value;
    VARTYPE element = VT_EMPTY;
    if (!array)
        return value;
    // The element type is asked for first because the variant's type is built from it; if that
    // fails, no copy is tried and hr carries the reason.
    HRESULT hr = SafeArrayGetVartype(array, &element);
    if (SUCCEEDED(hr))
        hr = SafeArrayCopy(array, &value.parray);
    if (FAILED(hr)) {
        value.vt = VT_ERROR;
        value.scode = hr;
        return value;
    }
    // Set only after the copy has succeeded. Until then the variant stays VT_EMPTY, so its
    // destructor does not try to free an array that was never made. An array of strings goes out
    // as VT_ARRAY | VT_BSTR, 0x2000 | 8 = 0x2008.
    value.vt = VT_ARRAY | element;
    return value;
}

} // namespace

HRESULT CProxy_IQXSPEvents::Fire_OnOptionsDialogVisible(VARIANT_BOOL visible)
{
    return m_point.FireDispatch(DISPID_OnOptionsDialogVisible, {Bool(visible)});
}

HRESULT CProxy_IQXSPEvents::Fire_OnServicesDialogVisible(VARIANT_BOOL visible)
{
    return m_point.FireDispatch(DISPID_OnServicesDialogVisible, {Bool(visible)});
}

HRESULT CProxy_IQXSPEvents::Fire_OnSessionStateChanged(ESPSessionState state)
{
    return m_point.FireDispatch(DISPID_OnSessionStateChanged, {Number(state)});
}

HRESULT CProxy_IQXSPEvents::Fire_OnServiceStateChanged(ESPSessionState state)
{
    return m_point.FireDispatch(DISPID_OnServiceStateChanged, {Number(state)});
}

HRESULT CProxy_IQXSPEvents::Fire_AddVCard(BSTR countryCode, BSTR number, BSTR name)
{
    return m_point.FireDispatch(DISPID_AddVCard, {Text(countryCode), Text(number), Text(name)});
}

HRESULT CProxy_IQXSPEvents::Fire_TelephonyAddCall(BSTR callId, ESPCallState state, BSTR name,
                                                  BSTR phoneNumber, LONG personality)
{
    return m_point.FireDispatch(DISPID_TelephonyAddCall, {Text(callId), Number(state), Text(name),
                                                          Text(phoneNumber), Number(personality)});
}

HRESULT CProxy_IQXSPEvents::Fire_TelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name,
                                                     BSTR phoneNumber)
{
    return m_point.FireDispatch(DISPID_TelephonyUpdateCall,
                                {Text(callId), Number(state), Text(name), Text(phoneNumber)});
}

HRESULT CProxy_IQXSPEvents::Fire_TelephonyRemoveCall(BSTR callId)
{
    return m_point.FireDispatch(DISPID_TelephonyRemoveCall, {Text(callId)});
}

HRESULT CProxy_IQXSPEvents::Fire_TelephonyCallControlInfo(BSTR callId, VARIANT_BOOL canAnswer,
                                                          VARIANT_BOOL canHold, VARIANT_BOOL canUnhold)
{
    return m_point.FireDispatch(DISPID_TelephonyCallControlInfo,
                                {Text(callId), Bool(canAnswer), Bool(canHold), Bool(canUnhold)});
}

HRESULT CProxy_IQXSPEvents::Fire_TelephonyClearSwitchboard()
{
    // The event has no parameters, so an empty argument list is passed.
    return m_point.FireDispatch(DISPID_TelephonyClearSwitchboard, {});
}

HRESULT CProxy_IQXSPEvents::Fire_OnShowHTML(BSTR address, LONG cookie)
{
    return m_point.FireDispatch(DISPID_OnShowHTML, {Text(address), Number(cookie)});
}

HRESULT CProxy_IQXSPEvents::Fire_OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state)
{
    return m_point.FireDispatch(DISPID_OnServiceConfigChanged, {Number(service), Number(state)});
}

HRESULT CProxy_IQXSPEvents::Fire_OnTarvexConfigChanged(ESPServiceState state, LONG profile)
{
    return m_point.FireDispatch(DISPID_OnTarvexConfigChanged, {Number(state), Number(profile)});
}

HRESULT CProxy_IQXSPEvents::Fire_OnRefreshSearchMRU(SAFEARRAY *list)
{
    return m_point.FireDispatch(DISPID_OnRefreshSearchMRU, {Array(list)});
}

HRESULT CProxy_IQXSPEvents::Fire_OnRefreshDialMRU(SAFEARRAY *list)
{
    return m_point.FireDispatch(DISPID_OnRefreshDialMRU, {Array(list)});
}

HRESULT CProxy_IQXSPEvents::Fire_OnLinesBoxSelectionChange(BSTR callId)
{
    return m_point.FireDispatch(DISPID_OnLinesBoxSelectionChange, {Text(callId)});
}

HRESULT CProxy_IQXSPEvents::Fire_UpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive)
{
    return m_point.FireDispatch(DISPID_UpdateVoiceMail, {Bool(hasVoiceMail), Bool(voiceMailActive)});
}
