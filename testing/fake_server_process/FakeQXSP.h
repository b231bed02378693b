#pragma once
// CFakeQXSP: a scripted stand-in for the server process's automation object, for the tests of
// the clients. One object serves IQXSP (all 39 methods) and IFakeQXSPControl, and is the source of
// _IQXSPEvents; it links the contract only, never the server.
//
// Each IQXSP call is recorded (IFakeQXSPControl::GetCalls) and answered from the scripted state
// (FakeQXSPScript.h): the method's scripted HRESULT, and its outputs while that succeeds. Display
// cookies come from a counter (1, 2, ...) and no event is fired before the first was taken. As the
// server does, LinesBoxSetSel stores the selection and fires OnLinesBoxSelectionChange, and
// RequestFullUpdate fires the scripted state: OnSessionStateChanged, OnServiceStateChanged,
// OnOptionsDialogVisible, OnServicesDialogVisible, OnServiceConfigChanged for the services 0 to 12,
// OnTarvexConfigChanged, OnServiceConfigChanged for the call history and UpdateVoiceMail. Events
// go to every advised sink in turn on the object's thread (its apartment), which serves incoming
// calls while it waits for a sink.
//
// It runs in the test's process (registered there with CoRegisterClassObject) or as the program
// qx-fake-sp, the LocalServer32 of QXSPProxy (FakeServerProcess.h).

#include "testing/fake_server_process/FakeQXSPState.h"
#include "testing/fake_server_process/IFakeQXSPControl.h"

#include "server_process/contract/IQXSP.h"

#include "platform/com/ConnectionPoint.h"
#include "platform/sync/Waitable.h"

#include <memory>

class CApartment;

namespace testing_fake_sp {

class CFakeQXSP final
    : public CComObjectRoot<IDispatchImpl<IQXSP>, IDispatchImpl<IFakeQXSPControl>, CConnectionPointContainerImpl> {
public:
    // `startCount`: the fakes started under this state root so far, this one included.
    explicit CFakeQXSP(LONG startCount);

    // IQXSP
    HRESULT Login() override;
    HRESULT Logout() override;
    HRESULT GetUserName(BSTR *pbstrUserName) override;
    HRESULT RequestOptionDialog() override;
    HRESULT RequestServicesDialog() override;
    HRESULT RequestFullUpdate() override;
    HRESULT RequestCallHistory(LONG lCookie) override;
    HRESULT RequestGroupDirectory(LONG lCookie) override;
    HRESULT RequestPersonalDirectory(LONG lCookie) override;
    HRESULT RequestSpeedDials(LONG lCookie) override;
    HRESULT RequestSearch(BSTR bstrSearchText, LONG lCookie) override;
    HRESULT ToggleService(ESPModifyServices eService) override;
    HRESULT ChangeTarvexProfile(LONG iProfile) override;
    HRESULT DialNumber(BSTR bstrNumber) override;
    HRESULT AnswerCall(BSTR bstrCallID) override;
    HRESULT EndCall(BSTR bstrCallID) override;
    HRESULT HoldCall(BSTR bstrCallID) override;
    HRESULT UnholdCall(BSTR bstrCallID) override;
    HRESULT XRefConsulted(BSTR bstrCallID1, BSTR bstrCallID2) override;
    HRESULT TransferBlind(BSTR bstrCallID, BSTR bstrNumber) override;
    HRESULT TransferToVoiceMail(BSTR bstrCallID) override;
    HRESULT StartConference(BSTR bstrCallID) override;
    HRESULT EndConference() override;
    HRESULT GetFeatureAvailability(ESPFeatureAvailability eFeature, ESPFeatureState *eFeatureState) override;
    HRESULT GetSearchMRUList(SAFEARRAY **psaSearchMRU) override;
    HRESULT GetDialMRUList(SAFEARRAY **psaDialMRUList) override;
    HRESULT SpeedDial8(BSTR bstrSP8Key) override;
    HRESULT SpeedDial100(BSTR bstrSP100Key) override;
    HRESULT GetHTMLDisplayCookie(LONG *lCookie) override;
    HRESULT GetCurrentCalls(SAFEARRAY **ppsaCalls) override;
    HRESULT GetConferenceCallsIDs(SAFEARRAY **psaConferenceCallIDs) override;
    HRESULT GetActiveCallHistory(LONG iPosition, BSTR *bstrCallID) override;
    HRESULT LinesBoxSetSel(BSTR bstrCallID) override;
    HRESULT LinesBoxGetSel(BSTR *bstrCallID) override;
    HRESULT RemovesCallLog(LONG deleteAllLogs, BSTR missedCallIds, BSTR receivedCallId, BSTR placedCallId) override;
    HRESULT GetCallLogsLocalized(BSTR *bstrCallLocalized) override;
    HRESULT GetAnywhereLocations(SAFEARRAY **ppsaLocations) override;
    HRESULT ToggleAnywhereLocation(BSTR bstrPhoneNo) override;
    HRESULT GetLocalizedString(LONG resourceId, BSTR *retVal) override;

    // IFakeQXSPControl
    HRESULT Script(BSTR text, BSTR *refusal) override;
    HRESULT Fire(BSTR lines) override;
    HRESULT FireRepeatedly(BSTR line, LONG times) override;
    HRESULT GetFired(LONG *count) override;
    HRESULT GetCalls(BSTR *lines) override;
    HRESULT ClearCalls() override;
    HRESULT GetSinkCount(LONG *count) override;
    HRESULT GetProcessId(LONG *pid) override;
    HRESULT GetStartCount(LONG *count) override;
    HRESULT GetHeld(LONG *count) override;
    HRESULT ReleaseHeld() override;

    ~CFakeQXSP() override;

private:
    // Records the call of `method` with its [in] arguments, fires the events scripted to come
    // before its answer, and gives its scripted answer.
    HRESULT Answer(const char *method, const std::vector<CComVariant> &arguments = {});
    // Waits, serving every other call, until the test releases the held calls (or a bound far
    // beyond any test's wait passed, so that a test that never releases leaves no fake behind).
    void Hold();
    // Fires one event to every sink (nothing before the first cookie): true when fired.
    bool FireEvent(DISPID dispid, std::vector<CComVariant> args);
    bool FireLine(const std::string &line);
    // Fires `line` `times` more times, each from the message loop.
    void FireLater(std::string line, LONG times);

    CConnectionPoint &m_events;
    const std::shared_ptr<CApartment> m_apartment;
    const LONG m_startCount;
    SFakeQXSPState m_state;
    std::vector<std::string> m_calls;
    LONG m_cookies = 0;
    LONG m_fired = 0;
    LONG m_held = 0;
    HANDLE m_release; // set by ReleaseHeld while calls are held
};

// The creator of the class's one object (a singleton class factory's).
HRESULT CreateFakeQXSP(REFIID riid, void **object);

// The fakes started under this state root so far (the fake's record in the user's data folder);
// NoteFakeStart counts one more, at a program's start or an in-process registration.
LONG FakeStartCount();
void NoteFakeStart();

} // namespace testing_fake_sp
