/*
 * Turns calls made on IQXTBProxy2 from another apartment into numbered calls, and describes the
 * library's three interfaces as one type library. Each proxy method hands its arguments, unchanged
 * and in declared order, to the base class's Call and returns that result, so the proxy adds no
 * state of its own. The library description and the proxy registration are each set up on first
 * use and kept from then on.
 */
#include "outlook_addin/QX_Vst_OLLib.h"

#include "outlook_addin/IQXTBProxy2.h"
#include "outlook_addin/IkiRoOLAddin.h"

#include "platform/com/Proxy.h"

#include <mutex>

namespace {

// The override keyword makes a changed signature fail to compile, but nothing in this class checks
// the numbers. HoldCall and UnholdCall, for example, both take one BSTR and differ only in 17 and
// 18, so swapping the two would still build and would reach the wrong member.
class CQXTBProxy2Proxy final : public CProxy<IQXTBProxy2> {
public:
    using CProxy::CProxy;
    HRESULT Login() override { return Call(1); }
    HRESULT Logout() override { return Call(2); }
    HRESULT GetUserName(BSTR *name) override { return Call(3, name); }
    HRESULT RequestOptionDialog() override { return Call(4); }
    HRESULT RequestServicesDialog() override { return Call(5); }
    HRESULT RequestFullUpdate() override { return Call(6); }
    HRESULT RequestCallHistory() override { return Call(7); }
    HRESULT RequestGroupDirectory() override { return Call(8); }
    HRESULT RequestPersonalDirectory() override { return Call(9); }
    HRESULT RequestSpeedDials() override { return Call(10); }
    HRESULT RequestSearch(BSTR text) override { return Call(11, text); }
    HRESULT ToggleService(LONG service) override { return Call(12, service); }
    HRESULT ChangeTarvexProfile(LONG profile) override { return Call(13, profile); }
    HRESULT DialNumber(BSTR number) override { return Call(14, number); }
    HRESULT AnswerCall(BSTR callId) override { return Call(15, callId); }
    HRESULT EndCall(BSTR callId) override { return Call(16, callId); }
    HRESULT HoldCall(BSTR callId) override { return Call(17, callId); }
    HRESULT UnholdCall(BSTR callId) override { return Call(18, callId); }
    HRESULT XRefConsulted(BSTR first, BSTR second) override { return Call(19, first, second); }
    HRESULT TransferBlind(BSTR callId, BSTR number) override { return Call(20, callId, number); }
    HRESULT TransferToVoiceMail(BSTR callId) override { return Call(21, callId); }
    HRESULT SmartTransfer(BSTR number) override { return Call(22, number); }
    HRESULT StartConference(BSTR number) override { return Call(23, number); }
    HRESULT EndConference() override { return Call(24); }
    HRESULT GetFeatureAvailability(LONG feature, LONG *state) override { return Call(25, feature, state); }
    HRESULT GetSearchMRUList(SAFEARRAY **list) override { return Call(26, list); }
    HRESULT GetDialMRUList(SAFEARRAY **list) override { return Call(27, list); }
    // The numbering leaves out 28: GetDialMRUList is 27 and this is 29. The numbers therefore
    // cannot be counted off from the order of the methods, and closing the gap would shift the
    // later members by one.
    HRESULT SpeedDial8(BSTR key) override { return Call(29, key); }
    HRESULT SpeedDial100(BSTR key) override { return Call(30, key); }
    // Passed on like the rest, although CQXTBProxy2 answers E_NOTIMPL: the refusal comes from the
    // object, not from here.
    HRESULT OLAllContacts(VARIANT_BOOL *all) override { return Call(31, all); }
    // The keep-alive thread's ping enters here and blocks until the proxy's own thread has served
    // it, which is why a stop made during a ping needs special handling in CSPKeepAlive.
    HRESULT KeepSPAlive() override { return Call(32); }
    HRESULT CustomTransfer(BSTR callId) override { return Call(33, callId); }
    HRESULT StartCustomTransferOperation() override { return Call(34); }
    HRESULT StopCustomTransferOperation() override { return Call(35); }
    HRESULT Connect() override { return Call(36); }
    HRESULT Disconnect() override { return Call(37); }
    HRESULT GetCurrentCalls(SAFEARRAY **calls) override { return Call(38, calls); }
    HRESULT GetConferenceCallsIDs(SAFEARRAY **ids) override { return Call(39, ids); }
    HRESULT GetConferenceCalls(LONG *count) override { return Call(40, count); }
    HRESULT IsCallInConference(BSTR callId, VARIANT_BOOL *in) override { return Call(41, callId, in); }
    HRESULT GetActiveCallHistory(LONG position, BSTR *callId) override { return Call(42, position, callId); }
    HRESULT LinesBoxSetSel(BSTR callId) override { return Call(43, callId); }
    HRESULT LinesBoxGetSel(BSTR *callId) override { return Call(44, callId); }
    HRESULT GetAnywhereLocations(SAFEARRAY **locations) override { return Call(45, locations); }
    HRESULT ToggleAnywhereLocation(BSTR phoneNumber) override { return Call(46, phoneNumber); }
    HRESULT GetLocalizedString(UINT resourceId, BSTR *text) override { return Call(47, resourceId, text); }
};

} // namespace

const STypeLibrary &QX_Vst_OLLib()
{
    // Built by the first call, with concurrent first callers waiting for it; the reference stays
    // valid as long as the library's static data does.
    static const STypeLibrary library{LIBID_QX_Vst_OLLib,
                                      1,
                                      0,
                                      "QX_Vst_OLLib",
                                      "QX_Vst_OL 1.0 Type Library",
                                      {&IQXTBProxy2::Table(), &QXTBProxy2EventsTable(), &IkiRoOLAddin::Table()},
                                      {}};
    return library;
}

void RegisterQXTBProxy2ProxyClass()
{
    static std::once_flag once;
    // A caller that arrives while another thread is registering waits here, so the registration
    // has been run whenever this returns.
    std::call_once(once, [] { RegisterProxyClass<CQXTBProxy2Proxy>(); });
}
