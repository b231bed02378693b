/*
 * Hosts a COM control in a child window and brings its events to the parent window's handlers.
 * Create makes the control and its window and lists the site under the window handle; Connect then
 * activates the control and advises a sink on its event interface. An event goes from the sink's
 * Invoke through Fire, which changes to the window's thread where necessary, to Deliver, which
 * looks up the handler. WM_DESTROY takes the site off the list and closes it.
 */
#include "platform/ole/ControlSite.h"

#include "platform/com/CoApi.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/Wnd.h"

#include <map>

namespace {

constexpr char kSiteClass[] = "QxControlSite";

// The message that carries an event fired on another thread to the site window's thread.
UINT FireMessage()
{
    static const UINT message = RegisterWindowMessage("QxControlSiteFireEvent");
    return message;
}

// Lives on Fire's stack and borrows params; both stay valid because SendMessage returns only after
// the delivery.
struct SFireCall {
    DISPID dispid;
    DISPPARAMS *params;
};

// Every open site by its window, so the window's procedure finds it.
struct SSites {
    std::mutex lock;
    std::map<HWND, CComPtr<CControlSite>> sites;
};
SSites &Sites()
{
    static auto *sites = new SSites;
    return *sites;
}

// The container's sink on the control's event interface: it answers to that interface's id and
// hands every event to its site (which it does not keep alive: the site unadvises it first).
class CEventSink final : public CComObjectRoot<IDispatchWithoutTypeInfo<>> {
public:
    CEventSink(CControlSite *site, REFIID source) : m_site(site), m_source(source) {}
    void Forget()
    {
        std::lock_guard lock(m_lock);
        m_site = nullptr;
    }

    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
    {
        // The copy takes a reference under the lock, so the site outlives the call even if Forget
        // runs meanwhile. Fire runs after the lock is released: a handler that destroys the window
        // comes back through Close to Forget, which would otherwise deadlock on m_lock.
        CComPtr<CControlSite> site;
        {
            std::lock_guard lock(m_lock);
            site = m_site;
        }
        return site ? site->Fire(dispid, params) : S_OK;
    }

protected:
    void *FindInterface(REFIID riid) override
    {
        return riid == m_source ? static_cast<IDispatch *>(this) : CComObjectRoot::FindInterface(riid);
    }

private:
    std::mutex m_lock;
    CControlSite *m_site;
    const IID m_source;
};

} // namespace

CComPtr<CControlSite> CControlSite::Find(HWND hwnd)
{
    std::lock_guard lock(Sites().lock);
    const auto found = Sites().sites.find(hwnd);
    return found == Sites().sites.end() ? nullptr : found->second;
}

HRESULT CControlSite::Create(REFCLSID clsid, LPCSTR name, DWORD style, const RECT &rect, HWND parent, UINT id,
                             CComPtr<CControlSite> &site)
{
    static const bool registered = [] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = &CControlSite::WindowProc;
        windowClass.lpszClassName = kSiteClass;
        return RegisterClass(&windowClass) != 0;
    }();
    if (!registered)
        return E_FAIL;
    CComPtr<IUnknown> control;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&control));
    if (FAILED(hr))
        return hr;
    CComPtr<CControlSite> created(new CControlSite);
    // The new object brings a reference of its own beside the smart pointer's; dropping it leaves
    // `created` as sole owner.
    created->Release();
    created->m_control = control;
    hr = control->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&created->m_dispatch));
    if (FAILED(hr))
        return hr;
    created->m_hwnd = CreateWindowEx(0, kSiteClass, name ? name : "", style, rect.left, rect.top,
                                     rect.right - rect.left, rect.bottom - rect.top, parent,
                                     reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
    if (!created->m_hwnd) {
        const DWORD error = GetLastError();
        // Turns a Win32 error into its HRESULT, so 5 gives 0x80070005; with 0 recorded, E_FAIL
        // keeps the failure from looking like success.
        return error ? MakeHResult(0x80070000u | (error & 0xFFFF)) : E_FAIL;
    }
    {
        // Must come before Connect: an event sent from another thread during activation finds its
        // site here, and so does the WM_DESTROY of a failed Connect, which then closes what was
        // half connected.
        std::lock_guard lock(Sites().lock);
        Sites().sites[created->m_hwnd] = created;
    }
    hr = created->Connect(clsid, rect);
    if (FAILED(hr)) {
        DestroyWindow(created->m_hwnd);
        return hr;
    }
    site = created;
    return S_OK;
}

HRESULT CControlSite::Connect(REFCLSID, const RECT &rect)
{
    if (SUCCEEDED(m_control->QueryInterface(IOleObject::Iid, reinterpret_cast<void **>(&m_oleObject)))) {
        HRESULT hr = m_oleObject->SetClientSite(this);
        if (SUCCEEDED(hr))
            hr = m_oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, m_hwnd, &rect);
        if (FAILED(hr))
            return hr;
    }
    CComPtr<IProvideClassInfo2> classInfo;
    if (FAILED(m_control->QueryInterface(IProvideClassInfo2::Iid, reinterpret_cast<void **>(&classInfo))) ||
        FAILED(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &m_source)))
        return S_OK; // a control without events
    CComPtr<IDispatch> sink;
    sink.Attach(new CEventSink(this, m_source));
    const HRESULT hr = AtlAdvise(m_control, sink, m_source, &m_cookie);
    // m_sink is set only for an advised sink, which tells Close whether there is a connection to
    // undo. After a failed advise the sink forgets the site, in case the control still holds it.
    if (SUCCEEDED(hr))
        m_sink = sink;
    else
        static_cast<CEventSink *>(sink.p())->Forget();
    return hr;
}

HRESULT CControlSite::Fire(DISPID dispid, DISPPARAMS *params)
{
    const HWND hwnd = m_hwnd;
    if (!IsWindow(hwnd))
        return S_OK;
    // On the window's own thread the handler is called directly. From another thread the call
    // blocks until the handler has run, so values it writes through by-reference parameters are
    // there when the control continues.
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
        return Deliver(dispid, params);
    SFireCall call{dispid, params};
    return static_cast<HRESULT>(SendMessage(hwnd, FireMessage(), 0, reinterpret_cast<LPARAM>(&call)));
}

HRESULT CControlSite::Deliver(DISPID dispid, DISPPARAMS *params)
{
    CWnd *parent = CWnd::FromHandlePermanent(GetParent(m_hwnd));
    const ControlEventHandler *handler =
        parent ? parent->FindControlEvent(static_cast<UINT>(GetDlgCtrlID(m_hwnd)), dispid) : nullptr;
    return handler ? (*handler)(params) : S_OK;
}

void CControlSite::Close()
{
    CComPtr<IUnknown> control;
    CComPtr<IDispatch> sink;
    CComPtr<IOleObject> oleObject;
    {
        // Emptying the members under the lock makes a second Close do nothing, and the locals keep
        // the control alive while it is disconnected below, outside the lock.
        std::lock_guard lock(m_lock);
        control = std::move(m_control);
        sink = std::move(m_sink);
        oleObject = std::move(m_oleObject);
        m_dispatch.Release();
    }
    if (sink) {
        // Forget comes first, so an event fired during the unadvise is dropped.
        static_cast<CEventSink *>(sink.p())->Forget();
        AtlUnadvise(control, m_source, m_cookie);
    }
    if (oleObject) {
        oleObject->Close(OLECLOSE_NOSAVE);
        oleObject->SetClientSite(nullptr);
    }
}

LRESULT CControlSite::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == FireMessage()) {
        auto *call = reinterpret_cast<SFireCall *>(lParam);
        CComPtr<CControlSite> site = Find(hwnd);
        return site ? site->Deliver(call->dispid, call->params) : S_OK;
    }
    if (message == WM_DESTROY) {
        // Holds the site until Close returns, though the list has already let it go; Close runs
        // outside the list's lock because it calls into the control.
        CComPtr<CControlSite> site;
        {
            std::lock_guard lock(Sites().lock);
            const auto found = Sites().sites.find(hwnd);
            if (found != Sites().sites.end()) {
                site = std::move(found->second);
                Sites().sites.erase(found);
            }
        }
        if (site)
            site->Close();
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}
