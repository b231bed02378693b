// Measures a toolbar's proxy to the server process (CQXTBProxy over the shared client core)
// against the fake server process qx-fake-sp on a private session bus: the round trips of
// GetUserName and DialNumber through the proxy, and one event through the proxy's receiver to an
// IQX_SP_Events target; beside them, in the same run, the same calls on the raw IQXSP reference and
// the same event to a raw dispatch sink, and the ratios to them. Then the memory that one more
// connected proxy costs this process (heap in use, and resident size). No goal is set for these.
// Run it without arguments.

#include "ie_toolbars/common/QXTBProxy.h"

#include "testing/bus/PrivateBus.h"
#include "testing/fake_server_process/FakeServerProcess.h"
#include "testing/support/MessagePump.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <malloc.h>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QX_SANITIZED_HEAP 1
#endif
#endif
#if QX_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kEvents = 1000;
constexpr int kProxies = 200;

using Clock = std::chrono::steady_clock;

// The heap in use: the sanitizers keep their own allocator, which mallinfo2 does not see.
std::size_t HeapInUse()
{
#if QX_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

double MicrosecondsPer(Clock::time_point start, int count)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

// A raw sink of the server's events: counts the calls that remove a call.
class CCountingSink final : public CComObjectRoot<IDispatch> {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (object && riid == DIID__IQXSPEvents) {
            *object = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        return CComObjectRoot<IDispatch>::QueryInterface(riid, object);
    }
    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (dispid == DISPID_TelephonyRemoveCall && params && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR)
            ++removed;
        return S_OK;
    }
    int removed = 0;
};

// A client's event target that counts the calls removed and does nothing else.
class CCountingTarget final : public IQX_SP_Events {
public:
    HRESULT OnAddVCard(BSTR, BSTR, BSTR) override { return S_OK; }
    HRESULT OnOptionsDialogVisible(bool) override { return S_OK; }
    HRESULT OnServicesDialogVisible(bool) override { return S_OK; }
    HRESULT OnSessionStateChanged(ESPSessionState) override { return S_OK; }
    HRESULT OnServiceStateChanged(ESPSessionState) override { return S_OK; }
    HRESULT OnTelephonyAddCall(BSTR, ESPCallState, BSTR, BSTR, LONG) override { return S_OK; }
    HRESULT OnTelephonyUpdateCall(BSTR, ESPCallState, BSTR, BSTR) override { return S_OK; }
    HRESULT OnTelephonyRemoveCall(BSTR) override
    {
        ++removed;
        return S_OK;
    }
    HRESULT OnTelephonyCallControlInfo(BSTR, bool, bool, bool) override { return S_OK; }
    HRESULT OnTelephonyClearSwitchboard() override { return S_OK; }
    HRESULT OnTelephonyUpdateTransferTarget(BSTR) override { return S_OK; }
    HRESULT OnShowHTML(BSTR) override { return S_OK; }
    HRESULT OnServiceConfigChanged(ESPModifyServices, ESPServiceState) override { return S_OK; }
    HRESULT OnTarvexConfigChanged(ESPServiceState, LONG) override { return S_OK; }
    HRESULT OnUpdateProfileDetails(LONG, LONG) override { return S_OK; }
    HRESULT OnRefreshSearchMRU(SAFEARRAY *) override { return S_OK; }
    HRESULT OnRefreshDialMRU(SAFEARRAY *) override { return S_OK; }
    HRESULT OnLinesBoxSelectionChange(BSTR) override { return S_OK; }
    HRESULT OnTelephonyUpdateVoiceMail(VARIANT_BOOL, VARIANT_BOOL) override { return S_OK; }
    int removed = 0;
};

double TimeCalls(int count, const std::function<void()> &call)
{
    call();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        call();
    return MicrosecondsPer(start, count);
}

// The time per event of `kEvents` events fired by the fake, until `received` counts them all.
double TimeEvents(testing_fake_sp::CFakeServerControl &control, const int &received)
{
    const int before = received;
    const auto start = Clock::now();
    if (FAILED(control.FireRepeatedly("TelephonyRemoveCall call-1", kEvents)) ||
        !testing_support::PumpMessagesUntil([&] { return received - before >= kEvents; }, 120000))
        throw std::runtime_error("the events did not all arrive");
    return MicrosecondsPer(start, kEvents);
}

long StatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

CComPtr<CQXTBProxy> ConnectedProxy()
{
    CQXTBProxy *made = nullptr;
    CQXTBProxy::CreateInstance(&made);
    CComPtr<CQXTBProxy> proxy(made);
    made->Release();
    if (FAILED(proxy->Connect()))
        throw std::runtime_error("a proxy did not connect");
    return proxy;
}

int Measure()
{
    std::string root = (std::filesystem::temp_directory_path() / "qx-client-proxy-bench-XXXXXX").string();
    if (!mkdtemp(root.data()) || !testing_bus::StartPrivateSessionBus()) {
        std::fprintf(stderr, "cannot make a state root or start a private session bus\n");
        return 1;
    }
    setenv("QX_STATE_ROOT", root.c_str(), 1);
    RegisterFakeQXSPTypes();
    EnableLocalServers();
    if (FAILED(testing_fake_sp::RegisterFakeServerProgram())) {
        std::fprintf(stderr, "cannot register qx-fake-sp\n");
        return 1;
    }
    testing_fake_sp::CFakeServerControl control;
    CComPtr<IQXSP> raw;
    if (FAILED(control.Connect()) || FAILED(control->QueryInterface(IID_IQXSP, reinterpret_cast<void **>(&raw)))) {
        std::fprintf(stderr, "qx-fake-sp did not start\n");
        return 1;
    }
    LONG cookie = 0;
    raw->GetHTMLDisplayCookie(&cookie);
    BSTR number = Utf8ToBstr("5551234");

    const double rawName = TimeCalls(kRoundTrips, [&] {
        BSTR name = nullptr;
        raw->GetUserName(&name);
        SysFreeString(name);
    });
    const double rawDial = TimeCalls(kRoundTrips, [&] { raw->DialNumber(number); });
    control.ClearCalls();
    CComPtr<CCountingSink> sink(new CCountingSink);
    sink->Release();
    DWORD advise = 0;
    AtlAdvise(raw, sink.p(), DIID__IQXSPEvents, &advise);
    const double rawEvent = TimeEvents(control, sink->removed);
    AtlUnadvise(raw, DIID__IQXSPEvents, advise);

    CCountingTarget target;
    CComPtr<CQXTBProxy> proxy = ConnectedProxy();
    proxy->SetCallback(&target);
    const double proxyName = TimeCalls(kRoundTrips, [&] {
        BSTR name = nullptr;
        proxy->GetUserName(&name);
        SysFreeString(name);
    });
    const double proxyDial = TimeCalls(kRoundTrips, [&] { proxy->DialNumber(number); });
    control.ClearCalls();
    const double proxyEvent = TimeEvents(control, target.removed);
    proxy->SetCallback(nullptr);
    proxy.Release();
    SysFreeString(number);

    // One more connected proxy: its object, core and receiver, the server object's proxy and the
    // sink exported to the server. The first one made the process's lasting parts already.
    std::vector<CComPtr<CQXTBProxy>> proxies;
    proxies.push_back(ConnectedProxy());
    malloc_trim(0);
    const std::size_t heapBefore = HeapInUse();
    const long residentBefore = StatusKiB("VmRSS:");
    for (int i = 1; i < kProxies; ++i)
        proxies.push_back(ConnectedProxy());
    const double heapPerProxy = static_cast<double>(HeapInUse() - heapBefore) / (kProxies - 1);
    const double residentPerProxy = static_cast<double>(StatusKiB("VmRSS:") - residentBefore) * 1024 / (kProxies - 1);
    proxies.clear();

    std::printf("%-52s %9.1f us   (the floor)\n", "GetUserName on the raw IQXSP", rawName);
    std::printf("%-52s %9.1f us   %5.2f x raw\n", "GetUserName through CQXTBProxy", proxyName, proxyName / rawName);
    std::printf("%-52s %9.1f us   (the floor)\n", "DialNumber on the raw IQXSP", rawDial);
    std::printf("%-52s %9.1f us   %5.2f x raw\n", "DialNumber through CQXTBProxy", proxyDial, proxyDial / rawDial);
    std::printf("%-52s %9.1f us   (the floor)\n", "TelephonyRemoveCall to a raw sink", rawEvent);
    std::printf("%-52s %9.1f us   %5.2f x raw\n", "TelephonyRemoveCall through the receiver to a target",
                proxyEvent, proxyEvent / rawEvent);
    std::printf("%-52s %9.0f bytes of heap, %7.0f bytes resident\n", "one more connected proxy", heapPerProxy,
                residentPerProxy);
    raw.Release();
    control.Release();
    std::filesystem::remove_all(root);
    return 0;
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    int result = 1;
    try {
        result = Measure();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    CoUninitialize();
    return result;
}
