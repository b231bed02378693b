#pragma once
// The connection point of _IQXSPEvents inside the automation object, with one Fire_ operation
// per event. Each invokes the event on every advised sink in slot order (empty slots skipped),
// with fresh copies of the arguments for each sink, and returns the HRESULT of the last Invoke
// made (S_OK when no sink is advised). A failing sink does not stop the others. Called on the
// user-interface thread only.

#include "server_process/contract/IQXSP.h"

#include "platform/com/ConnectionPoint.h"

#include <string>

class CProxy_IQXSPEvents {
public:
    explicit CProxy_IQXSPEvents(CConnectionPoint &point) : m_point(point) {}

    HRESULT Fire_OnOptionsDialogVisible(VARIANT_BOOL visible);
    HRESULT Fire_OnServicesDialogVisible(VARIANT_BOOL visible);
    HRESULT Fire_OnSessionStateChanged(ESPSessionState state);
    HRESULT Fire_OnServiceStateChanged(ESPSessionState state);
    HRESULT Fire_AddVCard(BSTR countryCode, BSTR number, BSTR name);
    HRESULT Fire_TelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber,
                                  LONG personality);
    HRESULT Fire_TelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber);
    HRESULT Fire_TelephonyRemoveCall(BSTR callId);
    HRESULT Fire_TelephonyCallControlInfo(BSTR callId, VARIANT_BOOL canAnswer, VARIANT_BOOL canHold,
                                          VARIANT_BOOL canUnhold);
    HRESULT Fire_TelephonyClearSwitchboard();
    HRESULT Fire_OnShowHTML(BSTR address, LONG cookie);
    HRESULT Fire_OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state);
    HRESULT Fire_OnTarvexConfigChanged(ESPServiceState state, LONG profile);
    HRESULT Fire_OnRefreshSearchMRU(SAFEARRAY *list);
    HRESULT Fire_OnRefreshDialMRU(SAFEARRAY *list);
    HRESULT Fire_OnLinesBoxSelectionChange(BSTR callId);
    HRESULT Fire_UpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive);

protected:
    // Each event call to a client ends within the bound; a client that does not return in time,
    // or whose process has gone, stops receiving events (CConnectionPoint::SetSinkCallBound).
    void BoundSinkCalls(DWORD milliseconds, CConnectionPoint::DropReport dropped)
    {
        m_point.SetSinkCallBound(milliseconds, std::move(dropped));
    }
    // Whether the client process of bus connection `connection` ("" for this process) still has a
    // sink advised: one that has unadvised, or was dropped, has gone.
    bool IsAdvisedBy(const std::string &connection) { return m_point.HasSinkOf(connection); }

private:
    CConnectionPoint &m_point;
};
