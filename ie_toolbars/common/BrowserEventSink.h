#pragma once
// CBrowserEventSink<TToolbar>: the toolbar's sink of the browser's DWebBrowserEvents2 (its IDispatch
// is the sink). The toolbar chooses the events it maps (TToolbar::BrowserEventMap(), usually
// ServicesMap() or CallControlMap()); an event it does not map is DISP_E_MEMBERNOTFOUND. OnQuit, in
// both maps, sets the toolbar's browser-quitting flag and unadvises; addresses reach the toolbar as
// narrow text.
//
// The sink is a counted object of its own (the browser holds it while it is advised), so an event
// still on its way after the band let it go reaches a living object. Each event reaches the toolbar
// as an entry into its code (CK31Toolbar::Handle).

#include "platform/browser/WebBrowser.h"
#include "platform/com/ConnectionPoint.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// What the browser's events carry.
struct SBrowserEventArgs {
    IDispatch *browser = nullptr;
    std::string url; // narrow text, "" for none
    DWORD flags = 0;
    DWORD validMask = 0;
};
// Reads the arguments of the event: DISP_E_BADPARAMCOUNT when their number is not the event's,
// DISP_E_TYPEMISMATCH (with the position in *argError) when one is not of its type.
HRESULT ReadBrowserEventArgs(DISPID dispid, const DISPPARAMS *params, SBrowserEventArgs &args, UINT *argError);
// The address an event carries (a string, or a reference to one) as narrow text; "" for none.
std::string BrowserEventUrl(const VARIANT *url);

// The sink's COM identity: an IDispatch answering for the browser's event interface.
struct IBrowserEventDispatch : IDispatch {
    static constexpr IID Iid = DIID_DWebBrowserEvents2;
    using Bases = std::tuple<IDispatch>;
};

template <class TToolbar> class CBrowserEventSink final : public CComObjectRoot<IDispatchWithoutTypeInfo<IBrowserEventDispatch>> {
public:
    using Handler = void (CBrowserEventSink::*)(const SBrowserEventArgs &);
    using Map = std::vector<std::pair<DISPID, Handler>>;

    // The services toolbar's events: OnQuit, NavigateComplete2 and WindowStateChanged.
    static Map ServicesMap()
    {
        return {{DISPID_ONQUIT, &CBrowserEventSink::OnQuit},
                {DISPID_NAVIGATECOMPLETE2, &CBrowserEventSink::NavigateComplete2},
                {DISPID_WINDOWSTATECHANGED, &CBrowserEventSink::WindowStateChanged}};
    }
    // The call-control toolbar's events: OnQuit, DocumentComplete and DownloadBegin.
    static Map CallControlMap()
    {
        return {{DISPID_ONQUIT, &CBrowserEventSink::OnQuit},
                {DISPID_DOCUMENTCOMPLETE, &CBrowserEventSink::DocumentComplete},
                {DISPID_DOWNLOADBEGIN, &CBrowserEventSink::DownloadBegin}};
    }

    // Keeps the browser and the toolbar and advises the sink on the browser; true (a browser that
    // refuses leaves the sink unadvised, cookie 0).
    bool Advise(IUnknown *browser, TToolbar *toolbar)
    {
        m_browser = browser;
        m_toolbar = toolbar;
        DWORD cookie = 0;
        if (browser && SUCCEEDED(AtlAdvise(browser, static_cast<IDispatch *>(this), DIID_DWebBrowserEvents2, &cookie)))
            m_cookie = cookie;
        return true;
    }
    // Nothing to do (true) when not advised; else whether the browser let the sink go.
    bool Unadvise()
    {
        if (m_cookie == 0)
            return true;
        const bool done = SUCCEEDED(AtlUnadvise(m_browser, DIID_DWebBrowserEvents2, m_cookie));
        m_cookie = 0;
        return done;
    }
    // The advise cookie, 0 while not advised.
    DWORD Cookie() const { return m_cookie; }

    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                   UINT *argError) override
    {
        static const Map map = TToolbar::BrowserEventMap();
        const auto found = std::find_if(map.begin(), map.end(), [&](const auto &entry) { return entry.first == dispid; });
        if (found == map.end())
            return DISP_E_MEMBERNOTFOUND;
        SBrowserEventArgs args;
        const HRESULT hr = ReadBrowserEventArgs(dispid, params, args, argError);
        if (FAILED(hr))
            return hr;
        // The sink may be let go by what the handler does (OnQuit unadvises).
        CComPtr<IDispatch> alive(this);
        (this->*found->second)(args);
        return S_OK;
    }

private:
    void OnQuit(const SBrowserEventArgs &)
    {
        if (m_toolbar)
            m_toolbar->SetBrowserQuitting();
        Unadvise();
    }
    void NavigateComplete2(const SBrowserEventArgs &args)
    {
        if (m_toolbar)
            m_toolbar->Handle([&] { m_toolbar->OnNavigateComplete(args.browser, args.url); });
    }
    void WindowStateChanged(const SBrowserEventArgs &args)
    {
        if (m_toolbar)
            m_toolbar->Handle([&] { m_toolbar->OnWindowStateChanged(args.flags, args.validMask); });
    }
    void DocumentComplete(const SBrowserEventArgs &args)
    {
        if (m_toolbar)
            m_toolbar->Handle([&] { m_toolbar->OnBrowserDocumentCompleted(args.browser, args.url); });
    }
    void DownloadBegin(const SBrowserEventArgs &)
    {
        if (m_toolbar)
            m_toolbar->Handle([&] { m_toolbar->OnDownloadBegin(); });
    }

    CComPtr<IUnknown> m_browser; // the source, kept while the sink may be advised on it
    TToolbar *m_toolbar = nullptr; // not owned
    DWORD m_cookie = 0;
};
