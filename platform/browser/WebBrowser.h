#pragma once
// The browser object as the bands and helper objects it hosts see it: IWebBrowser, IWebBrowserApp
// and IWebBrowser2 with the members they call (navigation, the browser bars, the document, the
// address and the frame window), the events of DWebBrowserEvents2 they listen to, and the
// document's address, design mode and selection (IHTMLDocument2). The project's own declarations, under the platform's
// interface ids and dispatch ids; each has an interface table (BrowserTypes.h) so that it can be
// marshalled to another thread of the process (the VARIANT arguments are passed by address).

#include "platform/browser/HtmlSelection.h"
#include "platform/com/Dispatch.h"
#include "platform/ui/Messages.h"

#include <tuple>

using SHANDLE_PTR = LONG_PTR;

struct IWebBrowser : IDispatch {
    static constexpr IID Iid = MakeGuid("EAB22AC1-30C1-11CF-A7EB-0000C05BAE0B");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    // Flags (VT_I4), target frame (VT_BSTR), post data (VT_ARRAY | VT_UI1) and headers (VT_BSTR)
    // may each be null or VT_EMPTY.
    virtual HRESULT Navigate(BSTR url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData, VARIANT *headers) = 0;
    virtual HRESULT get_Document(IDispatch **document) = 0;
    virtual HRESULT get_LocationURL(BSTR *url) = 0;
};

struct IWebBrowserApp : IWebBrowser {
    static constexpr IID Iid = MakeGuid("0002DF05-0000-0000-C000-000000000046");
    using Bases = std::tuple<IWebBrowser, IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_HWND(SHANDLE_PTR *window) = 0;
};

struct IWebBrowser2 : IWebBrowserApp {
    static constexpr IID Iid = MakeGuid("D30C1661-CDAF-11D0-8A3E-00C04FC9E26E");
    using Bases = std::tuple<IWebBrowserApp, IWebBrowser, IDispatch>;
    static const SInterfaceTable &Table();
    // As Navigate, with the address in a VARIANT (VT_BSTR).
    virtual HRESULT Navigate2(VARIANT *url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData,
                              VARIANT *headers) = 0;
    // The bar of the class id (VT_BSTR, braced) is shown (VT_BOOL true) or hidden; the size is unused.
    virtual HRESULT ShowBrowserBar(VARIANT *clsid, VARIANT *show, VARIANT *size) = 0;
};

// The service id under which a site gives the browser.
inline constexpr GUID SID_SWebBrowserApp = IWebBrowserApp::Iid;
inline constexpr IID IID_IWebBrowser2 = IWebBrowser2::Iid;
inline constexpr IID IID_IWebBrowserApp = IWebBrowserApp::Iid;
inline constexpr IID IID_IWebBrowser = IWebBrowser::Iid;

constexpr DISPID DISPID_WEBBROWSER_NAVIGATE = 104;
constexpr DISPID DISPID_WEBBROWSER_DOCUMENT = 203;
constexpr DISPID DISPID_WEBBROWSER_LOCATIONURL = 211;
constexpr DISPID DISPID_HWND = -515;
constexpr DISPID DISPID_WEBBROWSER_NAVIGATE2 = 500;
constexpr DISPID DISPID_WEBBROWSER_SHOWBROWSERBAR = 501;

// The browser's events (a dispinterface: sinks are reached through IDispatch::Invoke).
struct DWebBrowserEvents2 {
    static constexpr IID Iid = MakeGuid("34A715A0-6587-11D0-924A-0020AFC7AC4D");
    static const SInterfaceTable &Table();
};
inline constexpr IID DIID_DWebBrowserEvents2 = DWebBrowserEvents2::Iid;

constexpr DISPID DISPID_DOWNLOADBEGIN = 106;      // ()
constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;  // (IDispatch *browser, VARIANT *url)
constexpr DISPID DISPID_ONQUIT = 253;             // ()
constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;   // (IDispatch *browser, VARIANT *url)
constexpr DISPID DISPID_WINDOWSTATECHANGED = 283; // (DWORD flags, DWORD validFlagsMask)

// WindowStateChanged flags.
constexpr DWORD OLECMDIDF_WINDOWSTATE_USERVISIBLE = 0x1;
constexpr DWORD OLECMDIDF_WINDOWSTATE_ENABLED = 0x2;

struct IHTMLDocument2 : IDispatch {
    static constexpr IID Iid = MakeGuid("332C4425-26CB-11D0-B483-00C04FD90119");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();
    virtual HRESULT get_url(BSTR *url) = 0;
    virtual HRESULT put_url(BSTR url) = 0;
    // "On" while the document is being edited, else "Off" (or "Inherit", as put).
    virtual HRESULT get_designMode(BSTR *mode) = 0;
    virtual HRESULT put_designMode(BSTR mode) = 0;
    virtual HRESULT get_selection(IHTMLSelectionObject **selection) = 0;
};
constexpr DISPID DISPID_IHTMLDOCUMENT2_DESIGNMODE = 1014;
constexpr DISPID DISPID_IHTMLDOCUMENT2_SELECTION = 1017;
constexpr DISPID DISPID_IHTMLDOCUMENT2_URL = 1025;
