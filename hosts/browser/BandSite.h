#pragma once
// The site of one band in a browser window: a window of its own under the rebar, which takes the
// band's window as its child after SetSite (as a rebar does with a band's window, wherever the band
// created it), the band's focus reports (IInputObjectSite), and the browser as a service
// (IServiceProvider: IID_IWebBrowserApp answers IWebBrowser2 and IWebBrowser). It makes the band
// (CoCreateInstance on the window's thread) and carries the browser's calls to it: SetSite,
// GetBandInfo, ShowDW, CloseDW, UIActivateIO, HasFocusIO and TranslateAcceleratorIO.

#include "hosts/browser/ThreadCheck.h"

#include "platform/browser/DeskBand.h"
#include "platform/browser/SiteInterfaces.h"
#include "platform/browser/WebBrowser.h"

namespace browser_host {

class CBandSite final : public CComObjectRoot<IInputObjectSite, IOleWindow, IServiceProvider> {
public:
    // The site window is a child of `parent` (the rebar) as wide as it and 22 pixels high.
    CBandSite(int window, const CLSID &clsid, HWND parent, IWebBrowser2 *browser);
    ~CBandSite() override;

    // Makes the band; the failure of CoCreateInstance or of its asks for IDeskBand and
    // IObjectWithSite.
    HRESULT CreateBand();
    // SetSite(this), the band's window taken in, then GetBandInfo with every mask bit (kept: Info()).
    HRESULT SiteBand();
    HRESULT AskBandInfo();
    HRESULT Show(bool show);
    // CloseDW(0); then Unsite() lets go of it.
    void CloseBand();
    void Unsite();

    bool HasFocus();
    // S_OK: the band took the key.
    HRESULT TranslateKey(MSG &message);
    HRESULT Focus();

    const CLSID &Clsid() const { return m_clsid; }
    HWND SiteWindow() const { return m_window; }
    // The band's own window (IOleWindow of the band), null before SetSite or without one.
    HWND BandWindow();
    const DESKBANDINFO &Info() const { return m_info; }
    bool Shown() const { return m_shown; }

    // IOleWindow
    HRESULT GetWindow(HWND *window) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // IInputObjectSite
    HRESULT OnFocusChangeIS(IUnknown *object, BOOL setFocus) override;
    // IServiceProvider
    HRESULT QueryService(REFGUID service, REFIID riid, void **object) override;

private:
    static LRESULT SiteWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Record(const std::string &text) const;
    // Makes the band's window a child of the site window.
    void TakeBandWindow();
    // Moves the band's window over the site window's client area and tells it its size.
    void FitBandWindow();

    CThreadCheck m_check;
    CLSID m_clsid;
    HWND m_window = nullptr;
    CComPtr<IWebBrowser2> m_browser;
    CComPtr<IDeskBand> m_band;
    CComPtr<IObjectWithSite> m_bandSite;
    CComPtr<IInputObject> m_input;
    DESKBANDINFO m_info;
    bool m_shown = false;
};

} // namespace browser_host
