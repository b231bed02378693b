// A client library of the contract sharing tests, built twice (as "a" and as "b"): an in-process
// server that uses the server's contract, as every client deliverable does, and carries the COM
// layer's test interface as a declaration of its own, as the two toolbar libraries each carry
// IQXTBProxy. It serves an IQXSP object of its own and the test object.
#include "server_process/contract/QX_Vst_Ent_SPLib.h"
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/ClassFactory.h"

namespace {

// Only GetUserName answers: with the library's letter.
class CClientQXSP final : public CComObjectRoot<IDispatchImpl<IQXSP>> {
public:
    HRESULT GetUserName(BSTR *name) override
    {
        *name = Utf8ToBstr(QX_CONTRACT_CLIENT);
        return S_OK;
    }
    HRESULT Login() override { return E_NOTIMPL; }
    HRESULT Logout() override { return E_NOTIMPL; }
    HRESULT RequestOptionDialog() override { return E_NOTIMPL; }
    HRESULT RequestServicesDialog() override { return E_NOTIMPL; }
    HRESULT RequestFullUpdate() override { return E_NOTIMPL; }
    HRESULT RequestCallHistory(LONG) override { return E_NOTIMPL; }
    HRESULT RequestGroupDirectory(LONG) override { return E_NOTIMPL; }
    HRESULT RequestPersonalDirectory(LONG) override { return E_NOTIMPL; }
    HRESULT RequestSpeedDials(LONG) override { return E_NOTIMPL; }
    HRESULT RequestSearch(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT ToggleService(ESPModifyServices) override { return E_NOTIMPL; }
    HRESULT ChangeTarvexProfile(LONG) override { return E_NOTIMPL; }
    HRESULT DialNumber(BSTR) override { return E_NOTIMPL; }
    HRESULT AnswerCall(BSTR) override { return E_NOTIMPL; }
    HRESULT EndCall(BSTR) override { return E_NOTIMPL; }
    HRESULT HoldCall(BSTR) override { return E_NOTIMPL; }
    HRESULT UnholdCall(BSTR) override { return E_NOTIMPL; }
    HRESULT XRefConsulted(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT TransferBlind(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT TransferToVoiceMail(BSTR) override { return E_NOTIMPL; }
    HRESULT StartConference(BSTR) override { return E_NOTIMPL; }
    HRESULT EndConference() override { return E_NOTIMPL; }
    HRESULT GetFeatureAvailability(ESPFeatureAvailability, ESPFeatureState *) override { return E_NOTIMPL; }
    HRESULT GetSearchMRUList(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT GetDialMRUList(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT SpeedDial8(BSTR) override { return E_NOTIMPL; }
    HRESULT SpeedDial100(BSTR) override { return E_NOTIMPL; }
    HRESULT GetHTMLDisplayCookie(LONG *) override { return E_NOTIMPL; }
    HRESULT GetCurrentCalls(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT GetConferenceCallsIDs(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT GetActiveCallHistory(LONG, BSTR *) override { return E_NOTIMPL; }
    HRESULT LinesBoxSetSel(BSTR) override { return E_NOTIMPL; }
    HRESULT LinesBoxGetSel(BSTR *) override { return E_NOTIMPL; }
    HRESULT RemovesCallLog(LONG, BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT GetCallLogsLocalized(BSTR *) override { return E_NOTIMPL; }
    HRESULT GetAnywhereLocations(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT ToggleAnywhereLocation(BSTR) override { return E_NOTIMPL; }
    HRESULT GetLocalizedString(LONG, BSTR *) override { return E_NOTIMPL; }
};

// Both classes in the current user's classes, each in its own key.
const char *const kScript = "HKCR { NoRemove CLSID {"
                            " ForceRemove " QX_CLIENT_QXSP_CLSID " = s 'Contract client IQXSP'"
                            " { InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' } }"
                            " ForceRemove " QX_CLIENT_TEST_CLSID " = s 'Contract client test object'"
                            " { InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' } } } }";

CComModule &Module()
{
    // The contract's types, registered by the contract itself however many clients ask.
    static const bool contract = (RegisterQXSPTypes(), true);
    static CComModule module({{MakeGuid(QX_CLIENT_QXSP_CLSID), &CreateObject<CClientQXSP>, false, kScript},
                              {MakeGuid(QX_CLIENT_TEST_CLSID), &CreateTestObject, false, nullptr}},
                             &TestTypeLibrary());
    static const bool proxy = (RegisterTestTypes(), true);
    (void)contract;
    (void)proxy;
    return module;
}

} // namespace

QX_INPROC_SERVER_EXPORTS(Module(), true)
