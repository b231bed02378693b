/*
 * Runs a browser window on a thread of its own: the constructor starts the thread and waits until
 * Open has built the frame, rebar, browser, helpers and bands. Public operations go through Run,
 * which carries them to that thread, so the window's members need no lock. A band's place in
 * m_bands, plus one, is its rebar id, so bands are only appended until Shut clears them. Menu and
 * browser requests meet in ShowBar, which updates the shared layout before the band. Close posts
 * Shut to the thread and waits for its end.
 */
#include "hosts/browser/BrowserWindow.h"

#include "hosts/browser/BrowserFiles.h"
#include "hosts/browser/BrowserRegistry.h"

#include "platform/browser/BrowserTypes.h"
#include "platform/com/CoApi.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/ReBar.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <mutex>

namespace browser_host {

namespace {

constexpr const char *kFrameClass = "QxBrowserFrame";
constexpr int kHeight = 768;
constexpr UINT kBandHeight = 22;

void RegisterFrameClass()
{
    // Each window opens on its own thread, so several may get here at once; the class is
    // registered only by the first.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = &DefWindowProc;
        windowClass.lpszClassName = kFrameClass;
        RegisterClass(&windowClass);
    });
}

const char *KeyName(UINT message)
{
    switch (message) {
    case WM_KEYDOWN:
        return "WM_KEYDOWN";
    case WM_KEYUP:
        return "WM_KEYUP";
    case WM_CHAR:
        return "WM_CHAR";
    default:
        return "message";
    }
}

} // namespace

CBrowserWindow::CBrowserWindow(int index, CBrowserLayout &layout) : m_index(index), m_layout(layout)
{
    // Manual-reset and initially unset. The lambda may use it by value because the constructor
    // closes it only after the wait, when the thread has already signalled it.
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_thread = StartThread(
        [this, ready] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            Open();
            SetEvent(ready);
            RunMessageLoop();
            CoUninitialize();
        },
        &m_threadId);
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

CBrowserWindow::~CBrowserWindow() { Close(); }

void CBrowserWindow::Record(const std::string &text) const { browser_host::Record(m_index, text); }

void CBrowserWindow::Run(const std::function<void()> &task)
{
    // On the window's own thread the task runs directly, so operations may be nested, as when a
    // band calls back into the window while it is being sited. From elsewhere the frame window
    // carries the call, so the frame must exist. The callers' lambdas capture locals by reference,
    // which holds because Run returns after the task is done.
    if (GetCurrentThreadId() == m_threadId) {
        task();
        return;
    }
    RunOnWindowThread(m_frame, [&task] {
        task();
        return LRESULT(0);
    });
}

void CBrowserWindow::Open()
{
    RegisterBrowserTypes();
    RegisterFrameClass();
    m_frame = CreateWindowEx(0, kFrameClass, "Browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, kWidth, kHeight,
                             nullptr, nullptr, nullptr, nullptr);
    // The rebar starts 768 / 4 = 192 pixels high over the full width of the frame.
    m_rebar = CreateWindowEx(0, REBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight / 4, m_frame,
                             nullptr, nullptr, nullptr);
    // Attach takes over the reference the new object starts with, without adding another.
    m_browser.Attach(new CWebBrowserStandIn(m_index, *this));
    Record("open");

    for (const CLSID &clsid : RegisteredHelperObjects()) {
        CComPtr<IObjectWithSite> helper;
        const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IObjectWithSite::Iid,
                                            reinterpret_cast<void **>(&helper));
        if (FAILED(hr)) {
            Record("helper " + GuidToString(clsid) + " not created: " + HResultText(hr));
            continue;
        }
        // Stored before SetSite and kept whatever SetSite answers, so that Shut also gives a
        // helper that refused its site the closing SetSite(null).
        m_helpers.push_back(helper);
        Record("helper " + GuidToString(clsid) + " created");
        const HRESULT sited = helper->SetSite(static_cast<IWebBrowser2 *>(m_browser.p()));
        Record("helper SetSite " + GuidToString(clsid) + ": " + HResultText(sited));
    }
    // Entries returns a copy, so a band that changes the layout while it is being sited doesn't
    // disturb this loop. A helper or an earlier band may already have had a band added through
    // ShowBar; FindBand keeps it from being made twice.
    for (const SLayoutEntry &entry : m_layout.Entries())
        if (!FindBand(entry.clsid))
            AddBand(entry.clsid, entry.shown);
}

HRESULT CBrowserWindow::AddBand(const CLSID &clsid, bool shown)
{
    // With the switch on, bands become children of the frame and take no part in any of the rebar
    // messages below.
    const HWND parent = SwitchOn(kBandWithoutRebar) ? m_frame : m_rebar;
    CComPtr<CBandSite> site;
    site.Attach(new CBandSite(m_index, clsid, parent, m_browser));
    const HRESULT hr = site->CreateBand();
    if (FAILED(hr))
        return hr;
    // The band has to be in the list before PlaceInRebar, which derives the id from its position.
    // A band whose creation failed never gets here and so uses up no id.
    m_bands.push_back(site);
    site->SiteBand(); // a band that refuses its site is still the window's (recorded)
    if (parent == m_rebar)
        PlaceInRebar(*site);
    if (shown)
        site->Show(true);
    else if (parent == m_rebar)
        SendMessage(m_rebar, RB_SHOWBAND, SendMessage(m_rebar, RB_IDTOINDEX, m_bands.size(), 0), FALSE);
    return S_OK;
}

void CBrowserWindow::PlaceInRebar(CBandSite &site)
{
    // Ids start at 1: the third band in m_bands, at position 2, has id 3. ShowBar and Layout count
    // the same way.
    const auto found = std::find_if(m_bands.begin(), m_bands.end(), [&](const CComPtr<CBandSite> &b) { return b.p() == &site; });
    const UINT id = static_cast<UINT>(found - m_bands.begin()) + 1;
    const DESKBANDINFO &info = site.Info();
    REBARBANDINFO band;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID | RBBIM_IDEALSIZE | RBBIM_SIZE;
    band.fStyle = RBBS_NOGRIPPER | ((info.dwModeFlags & DBIMF_BREAK) ? RBBS_BREAK : 0) |
                  ((info.dwModeFlags & DBIMF_USECHEVRON) ? RBBS_USECHEVRON : 0);
    band.hwndChild = site.SiteWindow();
    // A band may report a negative size; -1 would turn into 4294967295 as a UINT, so it is raised
    // to 0 first.
    band.cxMinChild = static_cast<UINT>(std::max<LONG>(info.ptMinSize.x, 0));
    band.cyMinChild = kBandHeight;
    band.cxIdeal = static_cast<UINT>(std::max<LONG>(info.ptActual.x, 0));
    band.cx = band.cxIdeal;
    band.wID = id;
    // The id decides between the two cases: no index yet means the band is inserted at the end
    // (position -1), otherwise the existing rebar band is updated in place.
    const LRESULT index = SendMessage(m_rebar, RB_IDTOINDEX, id, 0);
    if (index < 0) {
        SendMessage(m_rebar, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
        return;
    }
    // RBBIM_STYLE replaces the whole style, so the hidden bit is read back and carried over.
    // Without this, refreshing the sizes of a hidden band would make it visible.
    REBARBANDINFO current;
    current.fMask = RBBIM_STYLE;
    SendMessage(m_rebar, RB_GETBANDINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&current));
    band.fStyle |= current.fStyle & RBBS_HIDDEN;
    SendMessage(m_rebar, RB_SETBANDINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&band));
}

CBandSite *CBrowserWindow::FindBand(const CLSID &clsid)
{
    for (const auto &site : m_bands)
        if (site->Clsid() == clsid)
            return site.p();
    return nullptr;
}

HRESULT CBrowserWindow::ShowBar(const CLSID &clsid, bool show)
{
    // The choice is stored first, so it stays in the layout even when the band can't be created.
    // Hiding a band this window doesn't have changes the layout alone and succeeds.
    m_layout.Set(clsid, show);
    CBandSite *site = FindBand(clsid);
    if (!site)
        return show ? AddBand(clsid, true) : S_OK;
    // The actual parent is asked, since a band made with kBandWithoutRebar sits in the frame and
    // has no rebar band to show or hide.
    const bool inRebar = GetParentWindow(site->SiteWindow()) == m_rebar;
    const UINT id = static_cast<UINT>(std::find_if(m_bands.begin(), m_bands.end(),
                                                   [&](const CComPtr<CBandSite> &b) { return b.p() == site; }) -
                                      m_bands.begin()) + 1;
    // Before showing, the band is asked for its info again, so that sizes or modes it changed
    // while hidden reach the rebar.
    if (show) {
        site->AskBandInfo();
        if (inRebar)
            PlaceInRebar(*site);
    }
    if (inRebar)
        SendMessage(m_rebar, RB_SHOWBAND, SendMessage(m_rebar, RB_IDTOINDEX, id, 0), show ? TRUE : FALSE);
    return site->Show(show);
}

void CBrowserWindow::Close()
{
    // The destructor calls Close as well, so a second call returns at once. The first must come
    // from another thread, because it waits for the window's thread to end.
    if (m_closed)
        return;
    m_closed = true;
    PostThreadTask(m_threadId, [this] {
        Shut();
        PostQuitMessage(0);
    });
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

void CBrowserWindow::Shut()
{
    // The order matters: the event sinks hear of the quit while bands and helpers still have their
    // sites, and every band is closed before the first one loses its site.
    m_browser->FireOnQuit();
    for (const auto &site : m_bands)
        site->CloseBand();
    for (const auto &site : m_bands)
        site->Unsite();
    for (const auto &helper : m_helpers) {
        const HRESULT hr = helper->SetSite(nullptr);
        Record("helper SetSite null: " + HResultText(hr));
    }
    // References go before CoFreeUnusedLibraries, which can unload only libraries that have no
    // live objects. The browser is detached from the frame before its release because others may
    // still hold references to it.
    m_helpers.clear();
    m_bands.clear();
    m_browser->DetachFrame();
    m_browser.Release();
    CoFreeUnusedLibraries();
    Record("closed");
    DestroyWindow(m_frame);
}

HRESULT CBrowserWindow::Navigate(const std::string &url)
{
    HRESULT hr = E_FAIL;
    Run([&] {
        CComVariant address(std::string_view{url});
        hr = m_browser->Navigate2(&address, nullptr, nullptr, nullptr, nullptr);
    });
    return hr;
}

void CBrowserWindow::SetUserVisible(bool visible)
{
    Run([&] {
        ShowWindow(m_frame, visible ? SW_RESTORE : SW_MINIMIZE);
        m_browser->FireWindowStateChanged(visible);
    });
}

// Takes the same path as a bar request made through the browser, but records first that the menu
// asked for it.
HRESULT CBrowserWindow::ShowBandFromMenu(const CLSID &clsid, bool show)
{
    HRESULT hr = E_FAIL;
    Run([&] {
        Record(std::string("View menu ") + (show ? "shows " : "hides ") + GuidToString(clsid));
        hr = ShowBar(clsid, show);
    });
    return hr;
}

HRESULT CBrowserWindow::FocusBand(const CLSID &clsid)
{
    // This stays the answer when the window has no band of that class.
    HRESULT hr = E_INVALIDARG;
    Run([&] {
        if (CBandSite *site = FindBand(clsid))
            hr = site->Focus();
    });
    return hr;
}

void CBrowserWindow::SendKey(UINT message, WPARAM key)
{
    Run([&] {
        MSG msg{};
        // Focus belongs to a thread's input state, so it has to be read here, on the window's
        // thread.
        msg.hwnd = GetFocus();
        msg.message = message;
        msg.wParam = key;
        // Only the first band found with the focus is asked. If it answers anything but S_OK, the
        // loop ends and the key goes to the host; no other band is offered it.
        for (const auto &site : m_bands)
            if (site->HasFocus()) {
                if (site->TranslateKey(msg) == S_OK) {
                    Record(std::string(KeyName(message)) + " " + std::to_string(key) + " taken by " +
                           GuidToString(site->Clsid()));
                    return;
                }
                break;
            }
        Record(std::string(KeyName(message)) + " " + std::to_string(key) + " to host");
    });
}

std::vector<SLayoutBand> CBrowserWindow::Layout()
{
    std::vector<SLayoutBand> layout;
    Run([&] {
        const auto placed = RebarBands(m_rebar);
        for (std::size_t i = 0; i < m_bands.size(); ++i) {
            SLayoutBand band;
            band.clsid = m_bands[i]->Clsid();
            band.bandWindow = m_bands[i]->BandWindow();
            // Matches by id, not by rebar order: the band at position 0 looks for id 1. A band
            // outside the rebar has no match, so it reports its own shown state and keeps row -1
            // and the default rectangle.
            const auto found = std::find_if(placed.begin(), placed.end(),
                                            [&](const SRebarBand &b) { return b.id == i + 1; });
            if (found != placed.end()) {
                band.visible = !(found->style & RBBS_HIDDEN);
                band.row = found->row;
                band.rect = found->rect;
            } else {
                band.visible = m_bands[i]->Shown();
            }
            layout.push_back(band);
        }
    });
    return layout;
}

std::vector<SNavigation> CBrowserWindow::Navigations()
{
    std::vector<SNavigation> navigations;
    Run([&] { navigations = m_browser->Navigations(); });
    return navigations;
}

HRESULT CBrowserWindow::MarshalBrowser(IStream **stream)
{
    HRESULT hr = E_FAIL;
    // An interface must be marshalled in the apartment it belongs to, hence Run. The receiving
    // thread unmarshals the stream to get a pointer it may call.
    Run([&] { hr = CoMarshalInterThreadInterfaceInStream(IWebBrowser2::Iid, static_cast<IWebBrowser2 *>(m_browser.p()), stream); });
    return hr;
}

} // namespace browser_host
