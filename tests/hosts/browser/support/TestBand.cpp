// The test band and the test helper object (TestBand.h).
#include "tests/hosts/browser/support/TestBand.h"

#include "hosts/standin/StandInFiles.h"

#include "platform/browser/DeskBand.h"
#include "platform/browser/SiteInterfaces.h"
#include "platform/browser/WebBrowser.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/Focus.h"
#include "platform/ui/Menus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <string>

namespace {

void Note(const std::string &text)
{
    standin::CStandInFiles("testband").Record(text + " thread=" + std::to_string(GetCurrentThreadId()));
}

bool Switch(const char *name) { return standin::CStandInFiles("testband").Has(name); }

// The longest result, "0xFFFFFFFF", takes 11 characters with its terminator, so 16 are enough.
// Failed HRESULTs are cast to unsigned by the callers and read like 0x80004005.
std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

struct ITestBandOwn : IUnknown {
    static constexpr IID Iid = IID_ITestBandOwn;
};

// The table is a function-local static, so its address stays valid and is the same at every
// registration.
const SInterfaceTable &OwnTable()
{
    static const SInterfaceTable table{IID_ITestBandOwn, "ITestBandOwn", false, {}};
    return table;
}

// Records the browser's events.
class CEventSink final : public CComObjectRoot<IDispatchWithoutTypeInfo<>> {
public:
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        Note("event " + std::to_string(dispid));
        return S_OK;
    }

protected:
    // DWebBrowserEvents2 is a dispatch interface without methods of its own beyond IDispatch, so
    // the IDispatch pointer serves for it. Without this branch a browser that asks the sink for
    // the event interface would be refused.
    void *FindInterface(REFIID riid) override
    {
        if (riid == DIID_DWebBrowserEvents2)
            return static_cast<IDispatch *>(this);
        return CComObjectRoot::FindInterface(riid);
    }
};

// A band whose life is driven by its host: SetSite makes the window and its controls and connects
// the event sink, ShowDW shows or hides the window, and SetSite with null disconnects. The window
// itself stays until the destructor. Methods that may be called before siting check m_window or
// m_site first.
class CTestBand final : public CComObjectRoot<IDeskBand, IObjectWithSite, IInputObject, ITestBandOwn> {
public:
    CTestBand() { Note("band made"); }
    ~CTestBand() override
    {
        if (m_window)
            DestroyWindow(m_window);
    }

    HRESULT GetWindow(HWND *window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_window;
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT ShowDW(BOOL show) override
    {
        Note(show ? "ShowDW TRUE" : "ShowDW FALSE");
        if (m_window) {
            ShowWindow(m_window, show ? SW_SHOW : SW_HIDE);
            // The timer runs only while the band is shown: hiding it within the period means no
            // "timer" is recorded, and showing it again starts a new period.
            if (show)
                SetTimer(m_window, 1, kTestBandTimerMs, nullptr);
            else
                KillTimer(m_window, 1);
        }
        return S_OK;
    }
    HRESULT CloseDW(DWORD) override
    {
        Note("CloseDW");
        return S_OK;
    }
    HRESULT ResizeBorderDW(const RECT *, IUnknown *, BOOL) override { return E_NOTIMPL; }
    HRESULT GetBandInfo(DWORD, DWORD, DESKBANDINFO *info) override
    {
        if (!info)
            return E_INVALIDARG;
        // Noted before the mask is changed below, so the record holds what the caller asked for.
        Note("GetBandInfo mask=" + Hex(info->dwMask));
        info->ptMinSize = {kTestBandMinWidth, 22};
        info->ptMaxSize = {-1, 22};
        info->ptIntegral = {1, 1};
        info->ptActual = {kTestBandIdealWidth, 22};
        info->wszTitle[0] = 0;
        // Base 0 lets the switch be written in decimal or with a 0x prefix: "modes=16" and
        // "modes=0x10" give the same flags.
        info->dwModeFlags = static_cast<DWORD>(
            std::stoul(standin::CStandInFiles("testband").Value("modes", std::to_string(DBIMF_USECHEVRON)), nullptr, 0));
        // Clearing this bit tells the host that no background colour was supplied, so it uses its
        // default. The other bits go back as they came.
        info->dwMask &= ~DBIM_BKCOLOR;
        return S_OK;
    }

    HRESULT SetSite(IUnknown *site) override
    {
        if (!site) {
            Note("SetSite null");
            // The cookie is non-zero only after a successful advise. Unadvising needs the browser,
            // so it comes before the release.
            if (m_browser && m_cookie)
                AtlUnadvise(m_browser, DIID_DWebBrowserEvents2, m_cookie);
            m_cookie = 0;
            m_browser.Release();
            m_site.Release();
            return S_OK;
        }
        // The result is not checked: a site without this interface leaves m_site empty, and
        // GetSite and UIActivateIO test for that.
        site->QueryInterface(IInputObjectSite::Iid, reinterpret_cast<void **>(&m_site));
        CComPtr<IOleWindow> oleWindow;
        HWND parent = nullptr;
        HRESULT hr = site->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&oleWindow));
        if (SUCCEEDED(hr))
            hr = oleWindow->GetWindow(&parent);
        // A parent window is required. Without one siting fails here, before a window or a sink is
        // made.
        if (FAILED(hr) || !parent) {
            Note("SetSite without window " + Hex(static_cast<unsigned>(hr)));
            return E_FAIL;
        }
        RECT client{};
        GetClientRect(parent, &client);
        // Made without WS_VISIBLE, so the band stays hidden until ShowDW(TRUE). It takes the
        // parent's client size as it is at this moment.
        m_window = CreateWindowEx(0, "Static", "", WS_CHILD, 0, 0, client.right, client.bottom, parent, nullptr,
                                  nullptr, nullptr);
        MakeControls();
        CComPtr<IServiceProvider> services;
        hr = site->QueryInterface(IServiceProvider::Iid, reinterpret_cast<void **>(&services));
        // The browser is optional: if the service is refused, the code goes into the record, no
        // sink is connected and siting still succeeds.
        if (SUCCEEDED(hr))
            hr = services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void **>(&m_browser));
        std::string advise = "none";
        if (m_browser) {
            CComPtr<IDispatch> sink;
            // The local pointer lets go of the sink at the end of this block; from then on the
            // connection's own reference keeps it alive.
            sink.Attach(new CEventSink());
            advise = Hex(static_cast<unsigned>(AtlAdvise(m_browser, sink, DIID_DWebBrowserEvents2, &m_cookie)));
        }
        Note("SetSite browser=" + Hex(static_cast<unsigned>(hr)) + " advise=" + advise);
        return S_OK;
    }
    HRESULT GetSite(REFIID riid, void **site) override
    {
        if (!site)
            return E_POINTER;
        *site = nullptr;
        return m_site ? m_site->QueryInterface(riid, site) : E_FAIL;
    }

    HRESULT UIActivateIO(BOOL activate, MSG *) override
    {
        Note(activate ? "UIActivateIO TRUE" : "UIActivateIO FALSE");
        // The state is set before the site is told, so a site that asks HasFocusIO from within
        // OnFocusChangeIS gets the new answer.
        m_focused = activate != FALSE;
        if (m_focused && m_window)
            SetFocus(m_window);
        // The class has several interface bases, each with its own IUnknown, so the cast names
        // which one is passed.
        if (m_site)
            m_site->OnFocusChangeIS(static_cast<IDeskBand *>(this), activate);
        return S_OK;
    }
    HRESULT HasFocusIO() override { return m_focused ? S_OK : S_FALSE; }
    // S_OK claims the key for the band and S_FALSE leaves it to the host. A null message is
    // recorded as zeros.
    HRESULT TranslateAcceleratorIO(MSG *message) override
    {
        Note("TranslateAcceleratorIO " + Hex(message ? message->message : 0) + " " +
             std::to_string(message ? message->wParam : 0));
        return Switch("band passes keys") ? S_FALSE : S_OK;
    }

private:
    // A toolbar with one button and an edit box, for the driver; the band's window records the
    // commands they send it.
    void MakeControls()
    {
        // Replaced before the toolbar and the edit box are made, so that what they send their
        // parent from creation on already reaches BandWindowProc.
        SetWindowLongPtr(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BandWindowProc));
        HWND toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 22, m_window,
                                      nullptr, nullptr, nullptr);
        // The toolbar has to know the size of TBBUTTON before buttons are added, so this message
        // comes before TB_ADDBUTTONS.
        SendMessage(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        TBBUTTON buttons[2];
        buttons[0].idCommand = kTestBandButton;
        buttons[0].fsState = TBSTATE_ENABLED;
        buttons[0].fsStyle = BTNS_BUTTON;
        buttons[1].idCommand = kTestBandMenuButton;
        buttons[1].fsState = TBSTATE_ENABLED;
        // With this style a click anywhere on the button sends TBN_DROPDOWN in place of a command,
        // so this button leads to the menu below.
        buttons[1].fsStyle = BTNS_WHOLEDROPDOWN;
        SendMessage(toolbar, TB_ADDBUTTONS, 2, reinterpret_cast<LPARAM>(buttons));
        CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, 100, 0, 100, 22, m_window, nullptr, nullptr, nullptr);
    }
    static LRESULT BandWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COMMAND)
            Note("command " + std::to_string(LOWORD(wParam)));
        if (message == WM_TIMER) {
            // WM_TIMER repeats until the timer is killed; killing it here gives one "timer" for
            // each time the band is shown.
            KillTimer(hwnd, wParam);
            Note("timer");
            return 0;
        }
        // lParam is read as a notification header only once the message is known to be WM_NOTIFY;
        // for other messages it need not be a pointer.
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR *>(lParam)->code == TBN_DROPDOWN) {
            HMENU menu = CreatePopupMenu();
            AppendMenu(menu, MF_STRING, kTestBandMenuFirst, "Call");
            AppendMenu(menu, MF_STRING, kTestBandMenuFirst + 1, "Transfer");
            // TPM_RETURNCMD returns the chosen id instead of sending a command, so picking
            // "Transfer" records "menu 202" and no "command 202". The call does not return until
            // the menu closes.
            const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr);
            DestroyMenu(menu);
            Note("menu " + std::to_string(chosen));
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

    HWND m_window = nullptr;
    CComPtr<IInputObjectSite> m_site;
    CComPtr<IWebBrowser2> m_browser;
    // Zero means that no sink is connected.
    DWORD m_cookie = 0;
    bool m_focused = false;
};

// Looks at the site during SetSite and keeps no reference to it, so GetSite has nothing to give
// and fails.
class CTestHelper final : public CComObjectRoot<IObjectWithSite> {
public:
    HRESULT SetSite(IUnknown *site) override
    {
        if (!site) {
            Note("helper SetSite null");
            return S_OK;
        }
        CComPtr<IWebBrowser2> browser;
        HRESULT hr = site->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void **>(&browser));
        // Stays in the record when the browser is missing or the switch is off, which tells those
        // cases from a call that returned a code.
        std::string shown = "not asked";
        if (SUCCEEDED(hr) && Switch("helper shows band")) {
            // ShowBrowserBar takes the bar's class id as text in a variant, so the GUID is
            // converted first.
            CComVariant clsid(std::string_view(GuidToString(CLSID_TestBand)));
            CComVariant show(true);
            shown = Hex(static_cast<unsigned>(browser->ShowBrowserBar(&clsid, &show, nullptr)));
        }
        Note("helper SetSite browser=" + Hex(static_cast<unsigned>(hr)) + " ShowBrowserBar=" + shown);
        return S_OK;
    }
    HRESULT GetSite(REFIID, void **site) override
    {
        if (site)
            *site = nullptr;
        return E_FAIL;
    }
};

HRESULT CreateBand(REFIID riid, void **object)
{
    // Registered before the band is made, so its own interface is known by the time a caller holds
    // the object. This runs again for each band, with the same table.
    RegisterInterfaceTable(&OwnTable());
    return CreateObject<CTestBand>(riid, object);
}

CComModule &Module()
{
    static CComModule module(
        {{CLSID_TestBand, &CreateBand, false, nullptr}, {CLSID_TestHelper, &CreateObject<CTestHelper>, false, nullptr}});
    return module;
}

} // namespace

QX_INPROC_SERVER_EXPORTS(Module(), false)
