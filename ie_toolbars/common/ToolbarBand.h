#pragma once
// TToolbarBand: the band object that shows a toolbar library's toolbar in the browser's rebar, one
// per browser window. The browser sites it (SetSite: a container window in the site's window, the
// toolbar inside it, the browser handed over, the browser events advised, the rebar hooked), asks
// its sizes and modes (GetBandInfo), shows and hides it (ShowDW, remembered per user in the History
// key) and routes the keyboard focus to its boxes. The container stays hidden: the browser moves
// the band's window (the toolbar) into its rebar, and the toolbar keeps reporting its commands and
// notices to the container it was created in, which reflects them back to it.
//
// The two libraries differ only by their traits (TTraits):
//   using Toolbar;                       the toolbar window class: CreateToolbar(CWnd *, const RECT &),
//                                        TranslateAcceleratorIO(MSG *), BrowserEventMap()
//   using BandInterface, DisplayInterface;   the band's and the helper object's own dual
//                                        interfaces (TToolbarInterface)
//   static const char *BandClsid();      the band's class id in braces
//   kVisibleValue, kForceDisplayValue    the History value names
//   kForwardDropDowns                    the rebar reflector forwards drop-down notices
//   kCloseDestroys                       CloseDW also destroys the toolbar window
//   kBrowserFailureBox                   a site without a browser shows "Failed to get IE"
//   static std::vector<CHintComboBox *> FocusBoxes(Toolbar &);   in the order they take the focus
//
// All calls come on the browser window's thread. The band is the toolbar's keeper (CK31Toolbar):
// while the toolbar's code runs, the band stays, whatever the browser lets go of meanwhile.

#include "ie_toolbars/common/BandFocusCallback.h"
#include "ie_toolbars/common/BrowserEventSink.h"
#include "ie_toolbars/common/HintComboBox.h"
#include "ie_toolbars/common/ManifestActivation.h"
#include "ie_toolbars/common/ToolbarHistory.h"
#include "ie_toolbars/common/ToolbarInterface.h"

#include "platform/browser/DeskBand.h"
#include "platform/browser/SiteInterfaces.h"
#include "platform/browser/WebBrowser.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageBox.h"

#include <exception>

template <class TTraits>
class TToolbarBand final
    : public CComObjectRoot<IDeskBand, IObjectWithSite, IDispatchImpl<typename TTraits::BandInterface>,
                            IInputObject>,
      private IBandFocusCallback {
public:
    using Toolbar = typename TTraits::Toolbar;

    TToolbarBand()
    {
        m_sink.Attach(new CBrowserEventSink<Toolbar>());
        m_toolbar.SetKeeper(this->GetUnknown());
    }
    ~TToolbarBand() override
    {
        // Nothing may hold the band from here on.
        m_toolbar.SetKeeper(nullptr);
        m_sink->Unadvise();
        m_sink.Release();
        m_browser.Release();
        m_site.Release();
        if (m_toolbar.GetSafeHwnd())
            m_toolbar.DestroyWindow();
    }

    Toolbar &GetToolbar() { return m_toolbar; }
    bool IsHidden() const { return m_hidden; }

    // IOleWindow
    HRESULT GetWindow(HWND *window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_toolbar.GetSafeHwnd();
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IDockingWindow
    HRESULT ShowDW(BOOL show) override
    {
        if (!m_toolbar.GetSafeHwnd())
            return S_OK;
        if (show) {
            m_toolbar.ShowWindow(SW_SHOW);
            toolbar_history::Write(TTraits::kVisibleValue, -1);
        } else {
            m_hidden = false;
            m_toolbar.ShowWindow(SW_HIDE);
            // Closing the browser is not the user hiding the bar.
            if (!m_toolbar.IsBrowserQuitting())
                toolbar_history::Write(TTraits::kVisibleValue, 0);
        }
        return S_OK;
    }
    HRESULT CloseDW(DWORD) override
    {
        ShowDW(FALSE);
        if (TTraits::kCloseDestroys && m_toolbar.GetSafeHwnd())
            m_toolbar.DestroyWindow();
        return S_OK;
    }
    HRESULT ResizeBorderDW(const RECT *, IUnknown *, BOOL) override { return E_NOTIMPL; }

    // IDeskBand
    HRESULT GetBandInfo(DWORD, DWORD, DESKBANDINFO *info) override
    {
        if (!info)
            return E_INVALIDARG;
        if (info->dwMask & DBIM_MINSIZE)
            info->ptMinSize = {150, 22};
        if (info->dwMask & DBIM_MAXSIZE)
            info->ptMaxSize = {-1, 22};
        if (info->dwMask & DBIM_INTEGRAL)
            info->ptIntegral = {1, 1};
        if (info->dwMask & DBIM_ACTUAL)
            info->ptActual = {IdealWidth(), 22};
        if (info->dwMask & DBIM_TITLE)
            info->wszTitle[0] = 0;
        if (info->dwMask & DBIM_MODEFLAGS) {
            const bool stillToShow = toolbar_history::Read(TTraits::kForceDisplayValue, 1) != -1;
            info->dwModeFlags = stillToShow || m_hidden ? DBIMF_USECHEVRON | DBIMF_BREAK : DBIMF_USECHEVRON;
        }
        info->dwMask &= ~DBIM_BKCOLOR;
        return S_OK;
    }

    // IObjectWithSite
    HRESULT SetSite(IUnknown *site) override
    {
        try {
            m_site.Release();
            if (site)
                site->QueryInterface(IInputObjectSite::Iid, reinterpret_cast<void **>(&m_site));
            if (!m_site)
                return S_OK;
            m_parent = nullptr;
            CComPtr<IOleWindow> oleWindow;
            if (SUCCEEDED(site->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&oleWindow))))
                oleWindow->GetWindow(&m_parent);
            if (!m_parent)
                return E_FAIL;
            AskForBrowser(site);
            m_hidden = toolbar_history::Read(TTraits::kVisibleValue, -1) == 0;
            return CreateToolbarWindow() ? S_OK : E_FAIL;
        } catch (const std::exception &) {
            return S_OK;
        }
    }
    HRESULT GetSite(REFIID riid, void **site) override
    {
        if (!site)
            return E_POINTER;
        *site = nullptr;
        return m_site ? m_site->QueryInterface(riid, site) : E_FAIL;
    }

    // IInputObject
    HRESULT UIActivateIO(BOOL activate, MSG *) override
    {
        if (activate)
            for (CHintComboBox *box : TTraits::FocusBoxes(m_toolbar))
                if (box->GetSafeHwnd())
                    box->SetFocus();
        return S_OK;
    }
    HRESULT HasFocusIO() override
    {
        const HWND focused = ::GetFocus();
        for (CHintComboBox *box : TTraits::FocusBoxes(m_toolbar)) {
            CWnd *edit = box->GetSafeHwnd() ? box->GetEditCtrl() : nullptr;
            if (focused && edit && edit->GetSafeHwnd() == focused)
                return S_OK;
        }
        return S_FALSE;
    }
    HRESULT TranslateAcceleratorIO(MSG *message) override
    {
        return m_toolbar.Handle([&] { return m_toolbar.TranslateAcceleratorIO(message); }, S_FALSE);
    }

private:
    void OnFocusChange(bool gained) override
    {
        if (m_site)
            m_site->OnFocusChangeIS(this->GetUnknown(), gained ? TRUE : FALSE);
    }

    // The browser as IWebBrowser2 (also in the call-control library, whose toolbar calls
    // IWebBrowser2's members through it).
    void AskForBrowser(IUnknown *site)
    {
        m_browser.Release();
        CComPtr<IServiceProvider> services;
        if (SUCCEEDED(site->QueryInterface(IServiceProvider::Iid, reinterpret_cast<void **>(&services))))
            services->QueryService(IID_IWebBrowserApp, IWebBrowser2::Iid,
                                   reinterpret_cast<void **>(&m_browser));
        if (!m_browser && TTraits::kBrowserFailureBox)
            MessageBox(nullptr, "Failed to get IE", "", MB_OK);
    }

    bool CreateToolbarWindow()
    {
        const CManifestActivation activation;
        RECT rect{};
        ::GetClientRect(m_parent, &rect);
        if (!m_container.GetSafeHwnd() && !m_container.CreateEx(0, "", WS_CHILD, rect, m_parent, 0))
            return false;
        m_toolbar.CreateToolbar(&m_container, rect);
        m_toolbar.SetBrowser(m_browser);
        for (CHintComboBox *box : TTraits::FocusBoxes(m_toolbar))
            box->SetFocusCallback(this);
        m_sink->Advise(m_browser, &m_toolbar);
        m_toolbar.HookRebar();
        m_toolbar.RebarReflector().SetForwardDropDowns(TTraits::kForwardDropDowns);
        return true;
    }

    // The sum of the buttons' widths; a hidden button's rectangle is left unfilled and adds 0.
    LONG IdealWidth()
    {
        LONG width = 0;
        if (!m_toolbar.GetSafeHwnd())
            return width;
        const int count = m_toolbar.GetButtonCount();
        for (int i = 0; i < count; ++i) {
            RECT item{};
            if (m_toolbar.GetItemRect(i, &item))
                width += item.right - item.left;
        }
        return width;
    }

    CWnd m_container;
    Toolbar m_toolbar;
    CComPtr<IInputObjectSite> m_site;
    CComPtr<IWebBrowser2> m_browser;
    CComPtr<CBrowserEventSink<Toolbar>> m_sink;
    HWND m_parent = nullptr;
    bool m_hidden = false;
};
