// The portal log-in of the services toolbar (button 2101): the window thread reads the log-in
// settings and hands a worker its own job; the worker asks the portal where it redirects to and has
// the browser post the log-in form there, so that the portal's session belongs to the browser.
//
// The worker owns everything it uses (the addresses, the user name and password, the marshalled
// browser) and reaches the toolbar only by a message to its window, so the window and the toolbar
// may go while it waits on the network. It holds the library's module lock until it ends, so the
// library stays loaded under it. One worker runs at a time in the library.
#include "ie_toolbars/services/kiRoIEServicesToolbar.h"

#include "clients/PortalLoginBody.h"
#include "clients/PortalUrl.h"
#include "clients/RedirectProbe.h"

#include "core/Logger.h"

#include "platform/com/CoApi.h"
#include "platform/com/SafeArray.h"
#include "platform/sync/Waitable.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr const char *kClassName = "CkiRoIEServicesToolbar";
constexpr const char *kWorkerName = "WebPortalLoginThreadProc";
constexpr const char *kPostHeaders = "Content-Type: application/x-www-form-urlencoded\n";
// No history entry, no read from and no write to the cache.
constexpr LONG kPostFlags = 14;

// What a worker is handed: its own copy of what it needs, and the browser's stream, which it owns.
struct SPortalLoginJob {
    std::string address; // the configured portal address with its servlet, IPv6 host bracketed
    std::string userName;
    std::string password;
    IStream *browser = nullptr;
    HWND toolbar = nullptr;
    LONG cookie = 0;
};

// The library's one portal log-in worker. Its handle stays after it ends, until the next worker
// replaces it or the library is unloaded (which waits for the worker's end: see the module lock).
class CWorkerHandle {
public:
    ~CWorkerHandle() { Replace(nullptr); }
    bool Running() const { return m_handle && WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT; }
    void Replace(HANDLE handle)
    {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};
std::mutex g_workerLock;
CWorkerHandle g_worker; // guarded by g_workerLock

// The form's bytes as the browser takes post data: a VT_UI1 array.
CComVariant PostData(const std::string &body)
{
    CComVariant data;
    SAFEARRAY *bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(body.size()));
    if (!bytes)
        return data;
    void *items = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(bytes, &items))) {
        std::memcpy(items, body.data(), body.size());
        SafeArrayUnaccessData(bytes);
    }
    data.vt = VT_ARRAY | VT_UI1;
    data.parray = bytes;
    return data;
}

// Posts the form in the browser's own window; the browser is taken out of its stream in this
// thread's apartment.
HRESULT PostLoginForm(IStream *stream, const std::string &address, const std::string &body)
{
    CComPtr<IWebBrowser2> browser;
    const HRESULT hr =
        CoGetInterfaceAndReleaseStream(stream, IWebBrowser2::Iid, reinterpret_cast<void **>(&browser));
    if (FAILED(hr))
        return hr;
    CComVariant url(std::string_view{address});
    CComVariant flags(kPostFlags);
    CComVariant ownWindow(std::string_view{});
    CComVariant post = PostData(body);
    CComVariant headers(kPostHeaders);
    return browser->Navigate2(&url, &flags, &ownWindow, &post, &headers);
}

void RunPortalLogin(SPortalLoginJob &job)
{
    LogErrorEntry(LOG_DEBUG, job.cookie, kClassName, kWorkerName, "Begin");
    std::string address = job.address;
    const std::string found =
        FindRedirectedAddress(address, SRedirectProbeOptions::Toolbar(static_cast<int>(job.cookie)));
    if (!found.empty())
        address = found;
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT posted = PostLoginForm(std::exchange(job.browser, nullptr), address,
                                         BuildPortalLoginBody(job.userName, job.password));
    // A window that has gone takes no message: the send reaches nothing.
    SendMessage(job.toolbar, TB_SETSTATE, CkiRoIEServicesToolbar::kPortalLoginButton,
                MAKELONG(TBSTATE_ENABLED, 0));
    if (SUCCEEDED(initialised))
        CoUninitialize();
    LogErrorEntry(LOG_DEBUG, job.cookie, kClassName, kWorkerName, SUCCEEDED(posted) ? "End" : "End0");
}

// The configured address as the log-in takes it; nothing (and the log says why) when it is empty
// or no http or https address with a host.
std::optional<CPortalUrl> PortalAddress(const std::string &address, LONG cookie)
{
    if (address.empty())
        return std::nullopt;
    std::optional<CPortalUrl> url = CPortalUrl::Parse(address);
    if (!url)
        LogErrorEntry(LOG_INFO, cookie, kClassName, "WebPortalLogin",
                      "The portal address is not an http or https address with a host: no log-in");
    return url;
}

// Disables 2101 and starts the worker with its job, the browser marshalled for it; false (2101 as
// it was) when no worker started. Called with g_workerLock held.
bool StartWorker(CToolBarCtrl &toolbar, IWebBrowser2 *browser, LONG cookie, const std::string &address,
                 const SPortalLoginInfo &info)
{
    auto job = std::make_unique<SPortalLoginJob>();
    if (FAILED(CoMarshalInterThreadInterfaceInStream(IWebBrowser2::Iid, browser, &job->browser)))
        return false;
    job->address = address;
    job->userName = info.username;
    job->password = info.password;
    job->toolbar = toolbar.m_hWnd;
    job->cookie = cookie;
    toolbar.SetState(CkiRoIEServicesToolbar::kPortalLoginButton, 0);
    ComModuleLock();
    const HANDLE worker =
        CreateThread(nullptr, 0, &CkiRoIEServicesToolbar::WebPortalLoginThreadProc, job.get(), 0, nullptr);
    if (!worker) {
        ComModuleUnlock();
        job->browser->Release();
        toolbar.SetState(CkiRoIEServicesToolbar::kPortalLoginButton, TBSTATE_ENABLED);
        return false;
    }
    job.release();
    g_worker.Replace(worker);
    return true;
}

} // namespace

DWORD CkiRoIEServicesToolbar::WebPortalLoginThreadProc(LPVOID parameter)
{
    {
        std::unique_ptr<SPortalLoginJob> job(static_cast<SPortalLoginJob *>(parameter));
        RunPortalLogin(*job);
    }
    // Taken by WebPortalLogin for this worker: the library may go once the worker's code is done.
    ComModuleUnlock();
    return 0;
}

void CkiRoIEServicesToolbar::WebPortalLogin()
{
    Trace("WebPortalLogin", "Begin");
    SPortalLoginInfo info;
    if (!m_settings.GetPortalLoginInfo(info)) {
        Trace("WebPortalLogin0", "End");
        return;
    }
    if (!m_pBrowser) {
        Trace("WebPortalLogin1", "End");
        return;
    }
    const std::optional<CPortalUrl> portal = PortalAddress(info.portalAddress, m_displayCookie);
    const std::optional<CPortalUrl> target =
        portal ? PortalAddress(info.portalAddress + info.portalServlet, m_displayCookie) : std::nullopt;
    if (!target) {
        Trace("WebPortalLogin2", "End");
        return;
    }
    if (info.username.empty() || info.password.empty()) {
        Navigate(portal->Text());
        Trace("WebPortalLogin3", "End");
        return;
    }
    std::lock_guard lock(g_workerLock);
    if (g_worker.Running()) {
        Trace("WebPortalLogin4", "End");
        return;
    }
    if (!StartWorker(*this, m_pBrowser, m_displayCookie, target->Text(), info)) {
        Trace("WebPortalLogin1", "End");
        return;
    }
    Trace("WebPortalLogin5", "End");
}
