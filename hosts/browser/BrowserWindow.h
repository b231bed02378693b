#pragma once
// One browser window: its own thread (single-threaded apartment, message loop) holding a frame
// window 1,024 pixels wide with a "ReBarWindow32" rebar, the browser object and its document, the
// helper objects and one band site per band of the user's layout.
//
// Opening (on the window's thread): every registered helper object is made and gets SetSite(the
// browser); then every band of the layout is made and sited (SetSite, GetBandInfo with every mask
// bit) and put in the rebar, and the shown ones get ShowDW(TRUE). A hidden band is made and sited
// too. Closing: OnQuit to the event sinks, CloseDW(0) to every band, SetSite(null) to the bands
// and the helper objects, their release, then CoFreeUnusedLibraries.
//
// Every operation may be called from any thread: it runs on the window's thread.

#include "hosts/browser/BandSite.h"
#include "hosts/browser/BrowserLayout.h"
#include "hosts/browser/WebBrowserStandIn.h"

#include "platform/com/Stream.h"

#include <functional>
#include <vector>

namespace browser_host {

// A band as the window lays it out.
struct SLayoutBand {
    CLSID clsid;
    bool visible = false;
    int row = -1;      // -1 while hidden
    RECT rect;         // in the rebar's client coordinates; empty while hidden
    HWND bandWindow = nullptr;
};

class CBrowserWindow final : public IBrowserFrame {
public:
    static constexpr int kWidth = 1024;

    // Returns once the window is open.
    CBrowserWindow(int index, CBrowserLayout &layout);
    ~CBrowserWindow();
    CBrowserWindow(const CBrowserWindow &) = delete;
    CBrowserWindow &operator=(const CBrowserWindow &) = delete;

    // Closes the window and ends its thread (once).
    void Close();

    int Index() const { return m_index; }
    DWORD ThreadId() const { return m_threadId; }
    HWND Rebar() const { return m_rebar; }

    // Navigate2 on the browser, as the user typing an address.
    HRESULT Navigate(const std::string &url);
    // Minimise (false) or restore (true): WindowStateChanged.
    void SetUserVisible(bool visible);
    // The View menu's entry of the band: hides it with ShowDW(FALSE) or shows it, and the layout
    // keeps the choice.
    HRESULT ShowBandFromMenu(const CLSID &clsid, bool show);
    HRESULT FocusBand(const CLSID &clsid);
    // A key as the browser routes it: to TranslateAcceleratorIO of the band that has the focus
    // first; when no band takes it the host does (recorded "key to host").
    void SendKey(UINT message, WPARAM key);
    std::vector<SLayoutBand> Layout();
    std::vector<SNavigation> Navigations();
    // The browser marshalled for another thread of the process.
    HRESULT MarshalBrowser(IStream **stream);
    // The browser itself, to be called on the window's thread only.
    IWebBrowser2 *RawBrowser() const { return m_browser; }

    // Runs `task` on the window's thread and waits for it (at once when called there).
    void Run(const std::function<void()> &task);

    // IBrowserFrame (on the window's thread)
    HRESULT ShowBar(const CLSID &clsid, bool show) override;
    HWND FrameWindow() const override { return m_frame; }

private:
    void Open();
    void Shut();
    CBandSite *FindBand(const CLSID &clsid);
    HRESULT AddBand(const CLSID &clsid, bool shown);
    // Puts the band's sizes and modes into its rebar band (inserting it the first time).
    void PlaceInRebar(CBandSite &site);
    void Record(const std::string &text) const;

    int m_index;
    CBrowserLayout &m_layout;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HWND m_frame = nullptr;
    HWND m_rebar = nullptr;
    CComPtr<CWebBrowserStandIn> m_browser;
    std::vector<CComPtr<IObjectWithSite>> m_helpers;
    std::vector<CComPtr<CBandSite>> m_bands;
    bool m_closed = false;
};

} // namespace browser_host
