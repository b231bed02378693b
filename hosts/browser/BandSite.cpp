/*
 * Makes one band object and stands between it and the browser window. CreateBand obtains the
 * band's interfaces, SiteBand hands it this site and then takes in and sizes its window, and
 * CloseBand followed by Unsite ends the relation. The m_band and m_bandSite pointers double as
 * state: while they are null, the calls that need them return early. The band's calls back
 * (GetWindow, OnFocusChangeIS, QueryService) first pass the thread check, and switches can make
 * two of them fail.
 */
#include "hosts/browser/BandSite.h"

#include "hosts/browser/BrowserFiles.h"

#include "platform/com/CoApi.h"
#include "platform/ui/ReBar.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <mutex>

namespace browser_host {

namespace {

constexpr const char *kSiteClass = "QxBrowserBandSite";
constexpr int kBandHeight = 22;

void RegisterSiteClass(WNDPROC proc)
{
    // Every site shares one window class, and windows run on threads of their own, so the
    // registration must happen once for the process.
    static std::once_flag once;
    std::call_once(once, [proc] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = proc;
        windowClass.lpszClassName = kSiteClass;
        RegisterClass(&windowClass);
    });
}

std::string InfoText(const DESKBANDINFO &info)
{
    char text[160];
    std::snprintf(text, sizeof text, "mask=0x%X min=%dx%d max=%dx%d integral=%dx%d ideal=%dx%d modes=0x%X",
                  static_cast<unsigned>(info.dwMask), info.ptMinSize.x, info.ptMinSize.y, info.ptMaxSize.x,
                  info.ptMaxSize.y, info.ptIntegral.x, info.ptIntegral.y, info.ptActual.x, info.ptActual.y,
                  static_cast<unsigned>(info.dwModeFlags));
    return text;
}

} // namespace

CBandSite::CBandSite(int window, const CLSID &clsid, HWND parent, IWebBrowser2 *browser)
    : m_check(window), m_clsid(clsid), m_browser(browser)
{
    RegisterSiteClass(&SiteWindowProc);
    RECT client{};
    GetClientRect(parent, &client);
    m_window = CreateWindowEx(0, kSiteClass, "", WS_CHILD | WS_VISIBLE, 0, 0, client.right - client.left, kBandHeight,
                              parent, nullptr, nullptr, nullptr);
    // Set only after creation, so a WM_SIZE arriving while the window is being made finds null and
    // SiteWindowProc leaves it to the default handling.
    SetWindowLongPtr(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CBandSite::~CBandSite()
{
    if (m_window) {
        // Cleared first, so that messages sent during destruction no longer reach this object.
        SetWindowLongPtr(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

void CBandSite::Record(const std::string &text) const { browser_host::Record(m_check.Window(), text); }

HRESULT CBandSite::CreateBand()
{
    const std::string name = GuidToString(m_clsid);
    CComPtr<IUnknown> band;
    HRESULT hr = CoCreateInstance(m_clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&band));
    if (SUCCEEDED(hr))
        hr = band.QueryInterface(&m_band);
    if (SUCCEEDED(hr))
        hr = band.QueryInterface(&m_bandSite);
    // A band lacking either interface counts as not created. Both pointers are dropped, so an
    // object with IDeskBand but no IObjectWithSite leaves m_band null and later calls answer
    // E_UNEXPECTED.
    if (FAILED(hr)) {
        Record("band " + name + " not created: " + HResultText(hr));
        m_band.Release();
        m_bandSite.Release();
        return hr;
    }
    band.QueryInterface(&m_input); // optional: a band without it gets no keys
    Record("band " + name + " created");
    return S_OK;
}

HRESULT CBandSite::SiteBand()
{
    if (!m_bandSite)
        return E_UNEXPECTED;
    const HRESULT hr = m_bandSite->SetSite(static_cast<IInputObjectSite *>(this));
    Record("SetSite " + GuidToString(m_clsid) + ": " + HResultText(hr));
    // These steps run even when SetSite failed; the caller still gets SetSite's result. The window
    // is asked for after SetSite because a band may create it there, and it is reparented before
    // it is fitted because a child's position is relative to its parent.
    TakeBandWindow();
    AskBandInfo();
    FitBandWindow();
    return hr;
}

HRESULT CBandSite::AskBandInfo()
{
    if (!m_band)
        return E_UNEXPECTED;
    DESKBANDINFO info;
    info.dwMask = DBIM_ALL;
    const HRESULT hr = m_band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info);
    // A failed call leaves the last good answer in m_info, while the record shows what this call
    // left in the structure.
    if (SUCCEEDED(hr))
        m_info = info;
    Record("GetBandInfo " + GuidToString(m_clsid) + ": " + HResultText(hr) + " " + InfoText(info));
    return hr;
}

HRESULT CBandSite::Show(bool show)
{
    if (!m_band)
        return E_UNEXPECTED;
    // Holds what was asked for, even if ShowDW then fails.
    m_shown = show;
    const HRESULT hr = m_band->ShowDW(show ? TRUE : FALSE);
    Record(std::string("ShowDW ") + (show ? "TRUE " : "FALSE ") + GuidToString(m_clsid) + ": " + HResultText(hr));
    return hr;
}

void CBandSite::CloseBand()
{
    if (!m_band)
        return;
    const HRESULT hr = m_band->CloseDW(0);
    Record("CloseDW " + GuidToString(m_clsid) + ": " + HResultText(hr));
}

void CBandSite::Unsite()
{
    if (m_bandSite) {
        // The null site tells the band to let go of its reference to this object, which has to
        // happen while m_bandSite is still held. The site window itself stays until the
        // destructor.
        const HRESULT hr = m_bandSite->SetSite(nullptr);
        Record("SetSite null " + GuidToString(m_clsid) + ": " + HResultText(hr));
    }
    m_input.Release();
    m_bandSite.Release();
    m_band.Release();
    m_browser.Release();
}

// Compared with S_OK because S_FALSE, the answer for no focus, is a success code too.
bool CBandSite::HasFocus() { return m_input && m_input->HasFocusIO() == S_OK; }

HRESULT CBandSite::TranslateKey(MSG &message)
{
    // Without IInputObject the key counts as not taken.
    return m_input ? m_input->TranslateAcceleratorIO(&message) : S_FALSE;
}

HRESULT CBandSite::Focus()
{
    if (!m_input)
        return E_NOINTERFACE;
    const HRESULT hr = m_input->UIActivateIO(TRUE, nullptr);
    Record("UIActivateIO TRUE " + GuidToString(m_clsid) + ": " + HResultText(hr));
    return hr;
}

HWND CBandSite::BandWindow()
{
    HWND window = nullptr;
    if (!m_band || FAILED(m_band->GetWindow(&window)))
        return nullptr;
    return window;
}

void CBandSite::TakeBandWindow()
{
    const HWND band = BandWindow();
    if (band && GetParentWindow(band) != m_window)
        SetParent(band, m_window);
}

void CBandSite::FitBandWindow()
{
    HWND band = BandWindow();
    if (!band)
        return;
    RECT client{};
    GetClientRect(m_window, &client);
    MoveWindow(band, 0, 0, client.right, client.bottom, TRUE);
    // Sent explicitly, so the band hears its size whatever the move itself sends. The width goes
    // in the low word and the height in the high word: 800 by 22 gives 0x00160320.
    SendMessage(band, WM_SIZE, SIZE_RESTORED,
                MAKELONG(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

LRESULT CBandSite::SiteWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE)
        if (auto *site = reinterpret_cast<CBandSite *>(GetWindowLongPtr(hwnd, GWLP_USERDATA)))
            site->FitBandWindow();
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HRESULT CBandSite::GetWindow(HWND *window)
{
    if (m_check.WrongThread("GetWindow"))
        return RPC_E_WRONG_THREAD;
    if (!window)
        return E_POINTER;
    *window = nullptr;
    if (SwitchOn(kSiteWithoutWindow)) {
        Record("GetWindow refused");
        return E_FAIL;
    }
    *window = m_window;
    return S_OK;
}

HRESULT CBandSite::OnFocusChangeIS(IUnknown *object, BOOL setFocus)
{
    if (m_check.WrongThread("OnFocusChangeIS"))
        return RPC_E_WRONG_THREAD;
    // COM promises equal pointers for one object only when both are asked for as IUnknown, so both
    // sides are queried before they are compared. After Unsite the band side is null, and a
    // non-null object is recorded as not the band.
    CComPtr<IUnknown> band;
    if (m_band)
        m_band.QueryInterface(&band);
    CComPtr<IUnknown> reported;
    if (object)
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&reported));
    Record(std::string("OnFocusChangeIS ") + GuidToString(m_clsid) + (setFocus ? " gained" : " lost") +
           (reported == band ? "" : " (not the band)"));
    return S_OK;
}

HRESULT CBandSite::QueryService(REFGUID service, REFIID riid, void **object)
{
    if (m_check.WrongThread("QueryService"))
        return RPC_E_WRONG_THREAD;
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (SwitchOn(kRefuseQueryService)) {
        Record("QueryService refused");
        return E_NOINTERFACE;
    }
    // One service is known, and only until Unsite releases the browser. Which interfaces it offers
    // is left to the browser's own QueryInterface.
    if (service != SID_SWebBrowserApp || !m_browser)
        return E_NOINTERFACE;
    return m_browser->QueryInterface(riid, object);
}

} // namespace browser_host
