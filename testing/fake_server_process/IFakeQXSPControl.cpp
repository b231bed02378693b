/*
 * Lets the control interface be called across apartments and processes. The proxy turns each
 * method into a numbered call with its arguments, and the interface table ties the same numbers to
 * the real methods. Both become known to a process through the registration function, which has to
 * run before the interface is used across a boundary there.
 */
#include "testing/fake_server_process/IFakeQXSPControl.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/Proxy.h"

#include <mutex>

namespace {

class CFakeQXSPControlProxy final : public CProxy<IFakeQXSPControl> {
public:
    using CProxy::CProxy;
    // The number must equal the one the table gives the same method: Fire is 2 in both. A mismatch
    // would direct the arguments to a different method.
    HRESULT Script(BSTR text, BSTR *refusal) override { return Call(1, text, refusal); }
    HRESULT Fire(BSTR lines) override { return Call(2, lines); }
    HRESULT FireRepeatedly(BSTR line, LONG times) override { return Call(3, line, times); }
    HRESULT GetFired(LONG *count) override { return Call(4, count); }
    HRESULT GetCalls(BSTR *lines) override { return Call(5, lines); }
    HRESULT ClearCalls() override { return Call(6); }
    HRESULT GetSinkCount(LONG *count) override { return Call(7, count); }
    HRESULT GetProcessId(LONG *pid) override { return Call(8, pid); }
    HRESULT GetStartCount(LONG *count) override { return Call(9, count); }
    HRESULT GetHeld(LONG *count) override { return Call(10, count); }
    HRESULT ReleaseHeld() override { return Call(11); }
};

} // namespace

const SInterfaceTable &IFakeQXSPControl::Table()
{
    using I = IFakeQXSPControl;
    // Built once, on the first call, and kept until the process ends, so the address handed to the
    // registration stays valid.
    static const SInterfaceTable table{
        Iid,
        "IFakeQXSPControl",
        false,
        {
            DispMember<&I::Script>("Script", 1),
            DispMember<&I::Fire>("Fire", 2),
            DispMember<&I::FireRepeatedly>("FireRepeatedly", 3),
            DispMember<&I::GetFired>("GetFired", 4),
            DispMember<&I::GetCalls>("GetCalls", 5),
            DispMember<&I::ClearCalls>("ClearCalls", 6),
            DispMember<&I::GetSinkCount>("GetSinkCount", 7),
            DispMember<&I::GetProcessId>("GetProcessId", 8),
            DispMember<&I::GetStartCount>("GetStartCount", 9),
            DispMember<&I::GetHeld>("GetHeld", 10),
            DispMember<&I::ReleaseHeld>("ReleaseHeld", 11),
        },
    };
    return table;
}

void RegisterFakeQXSPTypes()
{
    // This runs on each call, outside the once flag, so it has to bear repetition itself.
    RegisterQXSPTypes();
    static std::once_flag once;
    // A second thread arriving here waits until the first has finished, so both return with the
    // table and the proxy class registered.
    std::call_once(once, [] {
        RegisterInterfaceTable(&IFakeQXSPControl::Table());
        RegisterProxyClass<CFakeQXSPControlProxy>();
    });
}
