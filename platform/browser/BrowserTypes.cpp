/*
 * Lets browser, band, site and document objects be called from a thread of the process other than
 * their own. For each interface a static table pairs its members with dispatch ids, and for all
 * but the event interface a proxy class implements the same members by passing those ids and the
 * arguments to Call, Get, Put or GetObject. Table and proxy agree through the id and the invoke
 * kind, so a change on one side has to be made on the other. Interfaces that inherit from each
 * other share templates that build their members base first. RegisterBrowserTypes hands both
 * halves to the process.
 */
#include "platform/browser/BrowserTypes.h"

#include "platform/browser/DeskBand.h"
#include "platform/browser/HtmlSelection.h"
#include "platform/browser/InProcessMember.h"
#include "platform/browser/SiteInterfaces.h"
#include "platform/browser/WebBrowser.h"

#include <mutex>

namespace {

// Dispatch ids of the members of the IUnknown-based interfaces: their places in the vtables.
constexpr DISPID kGetWindow = 1;
constexpr DISPID kContextSensitiveHelp = 2;
// Numbering goes on from IOleWindow because IDockingWindow and IDeskBand inherit its members: 1
// and 2, then 3 to 5 here, then 6 for GetBandInfo. Starting again at 1 would give two members of
// the same table one id.
constexpr DISPID kShowDW = 3;
constexpr DISPID kCloseDW = 4;
constexpr DISPID kResizeBorderDW = 5;
constexpr DISPID kGetBandInfo = 6;
// From here the numbers start at 1 again for each interface that derives directly from IUnknown.
// SetSite, UIActivateIO and QueryService can all be 1 because each stands in a different table.
constexpr DISPID kSetSite = 1;
constexpr DISPID kGetSite = 2;
constexpr DISPID kUIActivateIO = 1;
constexpr DISPID kHasFocusIO = 2;
constexpr DISPID kTranslateAcceleratorIO = 3;
constexpr DISPID kOnFocusChangeIS = 1;
constexpr DISPID kQueryService = 1;
constexpr DISPID kNext = 1;
constexpr DISPID kSkip = 2;
constexpr DISPID kReset = 3;
constexpr DISPID kClone = 4;
constexpr DISPID kParseDisplayName = 1;
constexpr DISPID kEnumObjects = 2;
constexpr DISPID kLockContainer = 3;

// The members of each interface's bases come first in its table, so a proxy of a derived
// interface reaches them through its own table.
template <class I> std::vector<SMethodEntry> OleWindowMembers()
{
    return {InProcessMember<I, &IOleWindow::GetWindow>("GetWindow", kGetWindow),
            InProcessMember<I, &IOleWindow::ContextSensitiveHelp>("ContextSensitiveHelp", kContextSensitiveHelp)};
}

// Starts from OleWindowMembers<I>, not OleWindowMembers<IOleWindow>, so that the inherited entries
// are bound to the interface whose table is being built. For IDeskBand this gives five entries
// with ids 1 to 5, to which its table adds the sixth.
template <class I> std::vector<SMethodEntry> DockingWindowMembers()
{
    auto members = OleWindowMembers<I>();
    members.push_back(InProcessMember<I, &IDockingWindow::ShowDW>("ShowDW", kShowDW));
    members.push_back(InProcessMember<I, &IDockingWindow::CloseDW>("CloseDW", kCloseDW));
    members.push_back(InProcessMember<I, &IDockingWindow::ResizeBorderDW>("ResizeBorderDW", kResizeBorderDW));
    return members;
}

// These interfaces derive from IDispatch, so the entries use the platform's published ids and not
// vtable places. The two properties name DISPATCH_PROPERTYGET; Navigate is a method and leaves the
// invoke kind at its default.
template <class I> std::vector<SMethodEntry> WebBrowserMembers()
{
    return {InProcessMember<I, &IWebBrowser::Navigate>("Navigate", DISPID_WEBBROWSER_NAVIGATE),
            InProcessMember<I, &IWebBrowser::get_Document>("Document", DISPID_WEBBROWSER_DOCUMENT,
                                                           DISPATCH_PROPERTYGET),
            InProcessMember<I, &IWebBrowser::get_LocationURL>("LocationURL", DISPID_WEBBROWSER_LOCATIONURL,
                                                              DISPATCH_PROPERTYGET)};
}

// The middle step of the browser chain: three entries from IWebBrowser and HWND make four, and the
// table of IWebBrowser2 adds two more for six.
template <class I> std::vector<SMethodEntry> WebBrowserAppMembers()
{
    auto members = WebBrowserMembers<I>();
    members.push_back(InProcessMember<I, &IWebBrowserApp::get_HWND>("HWND", DISPID_HWND, DISPATCH_PROPERTYGET));
    return members;
}

// A proxy has to implement the inherited pure virtual methods of its interface as well as the
// interface's own. Making the interface a parameter lets this one pair of overrides serve
// IOleWindow, IDockingWindow and IDeskBand. Call is written with this-> here and in the other
// templates because it comes from a base that depends on a template parameter, where an
// unqualified name is not looked up.
template <class I, class Base = CInProcessProxy<I>> class COleWindowProxy : public Base {
public:
    using Base::Base;
    HRESULT GetWindow(HWND *window) override { return this->Call(kGetWindow, window); }
    HRESULT ContextSensitiveHelp(BOOL enterMode) override { return this->Call(kContextSensitiveHelp, enterMode); }
};

template <class I> class CDockingWindowProxy : public COleWindowProxy<I> {
public:
    using COleWindowProxy<I>::COleWindowProxy;
    HRESULT ShowDW(BOOL show) override { return this->Call(kShowDW, show); }
    HRESULT CloseDW(DWORD reserved) override { return this->Call(kCloseDW, reserved); }
    HRESULT ResizeBorderDW(const RECT *border, IUnknown *toolbarSite, BOOL reserved) override
    {
        return this->Call(kResizeBorderDW, border, toolbarSite, reserved);
    }
};

// The end of the chain IOleWindow, IDockingWindow, IDeskBand, so just GetBandInfo is left to
// implement. The class is no template and its base is fully known, which is why Call needs no
// this-> here.
class CDeskBandProxy final : public CDockingWindowProxy<IDeskBand> {
public:
    using CDockingWindowProxy::CDockingWindowProxy;
    HRESULT GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO *info) override
    {
        return Call(kGetBandInfo, bandId, viewMode, info);
    }
};

class CObjectWithSiteProxy final : public CInProcessProxy<IObjectWithSite> {
public:
    using CInProcessProxy::CInProcessProxy;
    HRESULT SetSite(IUnknown *site) override { return Call(kSetSite, site); }
    // The interface id arrives as a reference and is passed on by its address; QueryService does
    // the same with both of its ids. The address is that of the caller's own object, which
    // outlives the call.
    HRESULT GetSite(REFIID riid, void **site) override { return Call(kGetSite, &riid, site); }
};

class CInputObjectProxy final : public CInProcessProxy<IInputObject> {
public:
    using CInProcessProxy::CInProcessProxy;
    HRESULT UIActivateIO(BOOL activate, MSG *message) override { return Call(kUIActivateIO, activate, message); }
    // The answer is the HRESULT itself, S_OK with the focus and S_FALSE without it, so it has to
    // come back unchanged. Reducing it to success or failure would make both answers look alike.
    // TranslateAcceleratorIO tells in the same way whether it used the message.
    HRESULT HasFocusIO() override { return Call(kHasFocusIO); }
    HRESULT TranslateAcceleratorIO(MSG *message) override { return Call(kTranslateAcceleratorIO, message); }
};

class CInputObjectSiteProxy final : public CInProcessProxy<IInputObjectSite> {
public:
    using CInProcessProxy::CInProcessProxy;
    HRESULT OnFocusChangeIS(IUnknown *object, BOOL setFocus) override
    {
        return Call(kOnFocusChangeIS, object, setFocus);
    }
};

class CServiceProviderProxy final : public CInProcessProxy<IServiceProvider> {
public:
    using CInProcessProxy::CInProcessProxy;
    HRESULT QueryService(REFGUID service, REFIID riid, void **object) override
    {
        return Call(kQueryService, &service, &riid, object);
    }
};

// Holds the overrides shared by the proxies of IWebBrowser, IWebBrowserApp and IWebBrowser2. Each
// of them is a separate instantiation, since each must derive from its own interface.
template <class I> class CWebBrowserProxy : public CInProcessProxy<I> {
public:
    using CInProcessProxy<I>::CInProcessProxy;
    HRESULT Navigate(BSTR url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData, VARIANT *headers) override
    {
        return this->Call(DISPID_WEBBROWSER_NAVIGATE, url, flags, targetFrame, postData, headers);
    }
    // The document is an interface pointer and therefore goes through GetObject, while the URL
    // below is a plain string and goes through Get. No invoke kind is named, as the default suits
    // a property; methods that return an object, such as createRange, have to name
    // DISPATCH_METHOD.
    HRESULT get_Document(IDispatch **document) override { return this->GetObject(DISPID_WEBBROWSER_DOCUMENT, document); }
    HRESULT get_LocationURL(BSTR *url) override { return this->Get(DISPID_WEBBROWSER_LOCATIONURL, url); }
};

template <class I> class CWebBrowserAppProxy : public CWebBrowserProxy<I> {
public:
    using CWebBrowserProxy<I>::CWebBrowserProxy;
    HRESULT get_HWND(SHANDLE_PTR *window) override { return this->Get(DISPID_HWND, window); }
};

// Adds the two methods that IWebBrowser2 has beyond IWebBrowserApp. Both take their arguments as
// VARIANT pointers, which are passed on in the order of the declaration.
class CWebBrowser2Proxy final : public CWebBrowserAppProxy<IWebBrowser2> {
public:
    using CWebBrowserAppProxy::CWebBrowserAppProxy;
    HRESULT Navigate2(VARIANT *url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData,
                      VARIANT *headers) override
    {
        return Call(DISPID_WEBBROWSER_NAVIGATE2, url, flags, targetFrame, postData, headers);
    }
    HRESULT ShowBrowserBar(VARIANT *clsid, VARIANT *show, VARIANT *size) override
    {
        return Call(DISPID_WEBBROWSER_SHOWBROWSERBAR, clsid, show, size);
    }
};

// Reading and writing a property share one dispatch id, so choosing Get or Put is what tells the
// two apart. With Get in put_url, the call would match the table's entry for get_url instead.
class CHTMLDocument2Proxy final : public CInProcessProxy<IHTMLDocument2> {
public:
    using CInProcessProxy::CInProcessProxy;
    HRESULT get_url(BSTR *url) override { return Get(DISPID_IHTMLDOCUMENT2_URL, url); }
    HRESULT put_url(BSTR url) override { return Put(DISPID_IHTMLDOCUMENT2_URL, url); }
    HRESULT get_designMode(BSTR *mode) override { return Get(DISPID_IHTMLDOCUMENT2_DESIGNMODE, mode); }
    HRESULT put_designMode(BSTR mode) override { return Put(DISPID_IHTMLDOCUMENT2_DESIGNMODE, mode); }
    HRESULT get_selection(IHTMLSelectionObject **selection) override
    {
        return GetObject(DISPID_IHTMLDOCUMENT2_SELECTION, selection);
    }
};

class CHTMLSelectionObjectProxy final : public CInProcessProxy<IHTMLSelectionObject> {
public:
    using CInProcessProxy::CInProcessProxy;
    HRESULT createRange(IDispatch **range) override
    {
        // createRange returns an object but is a method, and its table entry carries no property
        // flag. DISPATCH_METHOD is therefore named here to override the default of GetObject.
        return GetObject(DISPID_IHTMLSELECTIONOBJECT_CREATERANGE, range, DISPATCH_METHOD);
    }
    HRESULT get_type(BSTR *type) override { return Get(DISPID_IHTMLSELECTIONOBJECT_TYPE, type); }
};

class CHTMLTxtRangeProxy final : public CInProcessProxy<IHTMLTxtRange> {
public:
    using CInProcessProxy::CInProcessProxy;
    HRESULT get_text(BSTR *text) override { return Get(DISPID_IHTMLTXTRANGE_TEXT, text); }
};

class CEnumUnknownProxy final : public CInProcessProxy<IEnumUnknown> {
public:
    using CInProcessProxy::CInProcessProxy;
    // Each object handed out is made usable on the calling thread.
    HRESULT Next(ULONG count, IUnknown **objects, ULONG *fetched) override
    {
        // Counts into a local variable because the loop below needs the number even when the
        // caller passes null for fetched, which COM allows when one object is asked for.
        ULONG given = 0;
        const HRESULT hr = Call(kNext, count, objects, &given);
        // On failure nothing is adopted and the caller's fetched is left as it was. S_FALSE is a
        // success code and does not stop here.
        if (FAILED(hr))
            return hr;
        // Runs over the objects delivered, not over the number asked for, since the slots after
        // them were not filled. With count 4 and two objects left, given is 2 and just objects[0]
        // and objects[1] are replaced in place.
        for (ULONG i = 0; i < given; ++i)
            Adopt(objects[i], &objects[i]);
        if (fetched)
            *fetched = given;
        // Returns the code of the call itself, so that S_FALSE still tells the caller that fewer
        // objects were left than it asked for.
        return hr;
    }
    HRESULT Skip(ULONG count) override { return Call(kSkip, count); }
    HRESULT Reset() override { return Call(kReset); }
    // The copy is an enumerator on the other thread too, so it is fetched as an object and not
    // through a plain Call. Clone is a method, hence the explicit invoke kind.
    HRESULT Clone(IEnumUnknown **copy) override { return GetObject(kClone, copy, DISPATCH_METHOD); }
};

class COleContainerProxy final : public CInProcessProxy<IOleContainer> {
public:
    using CInProcessProxy::CInProcessProxy;
    HRESULT ParseDisplayName(IUnknown *bindContext, LPOLESTR name, ULONG *eaten, IUnknown **moniker) override
    {
        // The moniker is passed through as it comes, without the Adopt step that EnumObjects uses,
        // in keeping with its being opaque to this interface.
        return Call(kParseDisplayName, bindContext, name, eaten, moniker);
    }
    // Does in separate steps what GetObject does for members without input arguments, because the
    // flags have to travel with the call.
    HRESULT EnumObjects(DWORD flags, IEnumUnknown **objects) override
    {
        // Checked before the call because this method writes through the pointer itself, both to
        // clear it and to store the result.
        if (!objects)
            return E_POINTER;
        // The enumerator is received in a local variable, so the caller never sees the pointer
        // before it has been adopted for the calling thread.
        IEnumUnknown *returned = nullptr;
        const HRESULT hr = Call(kEnumObjects, flags, &returned);
        *objects = nullptr;
        // A failed call returns its own code and leaves the caller with null. After a successful
        // one the result is that of Adopt, which also fills in the caller's pointer.
        return FAILED(hr) ? hr : Adopt(returned, objects);
    }
    HRESULT LockContainer(BOOL lock) override { return Call(kLockContainer, lock); }
};

// Appends entries to an inherited list inside a single expression, which the tables need because
// they are const and must be complete when they are initialized. The list is taken by value, so
// the caller's is not changed, and the fold over the comma operator appends from left to right.
template <class... M> std::vector<SMethodEntry> Join(std::vector<SMethodEntry> members, M... more)
{
    (members.push_back(std::move(more)), ...);
    return members;
}

} // namespace

// Like each Table() below, it builds its table on the first call; the language makes that
// initialization happen once even when several threads arrive together. The table has to be static
// because its address is given to RegisterInterfaceTable and must stay valid after this returns.
const SInterfaceTable &IOleWindow::Table()
{
    static const SInterfaceTable table{Iid, "IOleWindow", false, OleWindowMembers<IOleWindow>()};
    return table;
}

const SInterfaceTable &IDockingWindow::Table()
{
    static const SInterfaceTable table{Iid, "IDockingWindow", false, DockingWindowMembers<IDockingWindow>()};
    return table;
}

const SInterfaceTable &IDeskBand::Table()
{
    // The entries come out in vtable order: the two of IOleWindow, the three of IDockingWindow,
    // then GetBandInfo, with ids 1 to 6.
    static const SInterfaceTable table{
        Iid, "IDeskBand", false,
        Join(DockingWindowMembers<IDeskBand>(),
             InProcessMember<IDeskBand, &IDeskBand::GetBandInfo>("GetBandInfo", kGetBandInfo))};
    return table;
}

const SInterfaceTable &IObjectWithSite::Table()
{
    static const SInterfaceTable table{
        Iid, "IObjectWithSite", false,
        {InProcessMember<IObjectWithSite, &IObjectWithSite::SetSite>("SetSite", kSetSite),
         InProcessMember<IObjectWithSite, &IObjectWithSite::GetSite>("GetSite", kGetSite)}};
    return table;
}

const SInterfaceTable &IInputObject::Table()
{
    static const SInterfaceTable table{
        Iid, "IInputObject", false,
        {InProcessMember<IInputObject, &IInputObject::UIActivateIO>("UIActivateIO", kUIActivateIO),
         InProcessMember<IInputObject, &IInputObject::HasFocusIO>("HasFocusIO", kHasFocusIO),
         InProcessMember<IInputObject, &IInputObject::TranslateAcceleratorIO>("TranslateAcceleratorIO",
                                                                              kTranslateAcceleratorIO)}};
    return table;
}

const SInterfaceTable &IInputObjectSite::Table()
{
    static const SInterfaceTable table{
        Iid, "IInputObjectSite", false,
        {InProcessMember<IInputObjectSite, &IInputObjectSite::OnFocusChangeIS>("OnFocusChangeIS",
                                                                               kOnFocusChangeIS)}};
    return table;
}

const SInterfaceTable &IServiceProvider::Table()
{
    static const SInterfaceTable table{
        Iid, "IServiceProvider", false,
        {InProcessMember<IServiceProvider, &IServiceProvider::QueryService>("QueryService", kQueryService)}};
    return table;
}

const SInterfaceTable &IWebBrowser::Table()
{
    static const SInterfaceTable table{Iid, "IWebBrowser", false, WebBrowserMembers<IWebBrowser>()};
    return table;
}

const SInterfaceTable &IWebBrowserApp::Table()
{
    static const SInterfaceTable table{Iid, "IWebBrowserApp", false, WebBrowserAppMembers<IWebBrowserApp>()};
    return table;
}

const SInterfaceTable &IWebBrowser2::Table()
{
    // Joins the four entries inherited through IWebBrowserApp with the two methods of its own.
    // Navigate and Navigate2 are separate members with separate ids, and both stay callable.
    static const SInterfaceTable table{
        Iid, "IWebBrowser2", false,
        Join(WebBrowserAppMembers<IWebBrowser2>(),
             InProcessMember<IWebBrowser2, &IWebBrowser2::Navigate2>("Navigate2", DISPID_WEBBROWSER_NAVIGATE2),
             InProcessMember<IWebBrowser2, &IWebBrowser2::ShowBrowserBar>("ShowBrowserBar",
                                                                         DISPID_WEBBROWSER_SHOWBROWSERBAR))};
    return table;
}

// The one table here with its flag set to true. Its members are events that arrive through
// IDispatch::Invoke, so the entries hold a name, an id and argument types where the other tables
// hold pointers to member functions.
const SInterfaceTable &DWebBrowserEvents2::Table()
{
    // Argument types are listed in the order the event declares them, the object before the URL
    // for NavigateComplete2 and DocumentComplete. This is the reverse of their order in
    // DISPPARAMS. An empty list means that the event has no arguments.
    static const SInterfaceTable table{Iid,
                                       "DWebBrowserEvents2",
                                       true,
                                       {DispEvent("DownloadBegin", DISPID_DOWNLOADBEGIN, {}),
                                        DispEvent("NavigateComplete2", DISPID_NAVIGATECOMPLETE2,
                                                  {VT_DISPATCH, VT_BYREF | VT_VARIANT}),
                                        DispEvent("OnQuit", DISPID_ONQUIT, {}),
                                        DispEvent("DocumentComplete", DISPID_DOCUMENTCOMPLETE,
                                                  {VT_DISPATCH, VT_BYREF | VT_VARIANT}),
                                        DispEvent("WindowStateChanged", DISPID_WINDOWSTATECHANGED,
                                                  {VT_UI4, VT_UI4})}};
    return table;
}

const SInterfaceTable &IHTMLDocument2::Table()
{
    // url and designMode each appear twice with the same name and id, once for reading and once
    // for writing; the invoke kind is what separates the entries. selection can only be read and
    // has one entry.
    static const SInterfaceTable table{
        Iid, "IHTMLDocument2", false,
        {InProcessMember<IHTMLDocument2, &IHTMLDocument2::get_url>("url", DISPID_IHTMLDOCUMENT2_URL,
                                                                   DISPATCH_PROPERTYGET),
         InProcessMember<IHTMLDocument2, &IHTMLDocument2::put_url>("url", DISPID_IHTMLDOCUMENT2_URL,
                                                                   DISPATCH_PROPERTYPUT),
         InProcessMember<IHTMLDocument2, &IHTMLDocument2::get_designMode>(
             "designMode", DISPID_IHTMLDOCUMENT2_DESIGNMODE, DISPATCH_PROPERTYGET),
         InProcessMember<IHTMLDocument2, &IHTMLDocument2::put_designMode>(
             "designMode", DISPID_IHTMLDOCUMENT2_DESIGNMODE, DISPATCH_PROPERTYPUT),
         InProcessMember<IHTMLDocument2, &IHTMLDocument2::get_selection>(
             "selection", DISPID_IHTMLDOCUMENT2_SELECTION, DISPATCH_PROPERTYGET)}};
    return table;
}

const SInterfaceTable &IHTMLSelectionObject::Table()
{
    static const SInterfaceTable table{
        Iid, "IHTMLSelectionObject", false,
        {InProcessMember<IHTMLSelectionObject, &IHTMLSelectionObject::createRange>(
             "createRange", DISPID_IHTMLSELECTIONOBJECT_CREATERANGE),
         InProcessMember<IHTMLSelectionObject, &IHTMLSelectionObject::get_type>(
             "type", DISPID_IHTMLSELECTIONOBJECT_TYPE, DISPATCH_PROPERTYGET)}};
    return table;
}

const SInterfaceTable &IHTMLTxtRange::Table()
{
    static const SInterfaceTable table{
        Iid, "IHTMLTxtRange", false,
        {InProcessMember<IHTMLTxtRange, &IHTMLTxtRange::get_text>("text", DISPID_IHTMLTXTRANGE_TEXT,
                                                                 DISPATCH_PROPERTYGET)}};
    return table;
}

const SInterfaceTable &IEnumUnknown::Table()
{
    // IEnumUnknown has no dispatch ids of its own, so the entries use the vtable places 1 to 4
    // defined above, the same constants that CEnumUnknownProxy sends.
    static const SInterfaceTable table{Iid,
                                       "IEnumUnknown",
                                       false,
                                       {InProcessMember<IEnumUnknown, &IEnumUnknown::Next>("Next", kNext),
                                        InProcessMember<IEnumUnknown, &IEnumUnknown::Skip>("Skip", kSkip),
                                        InProcessMember<IEnumUnknown, &IEnumUnknown::Reset>("Reset", kReset),
                                        InProcessMember<IEnumUnknown, &IEnumUnknown::Clone>("Clone", kClone)}};
    return table;
}

const SInterfaceTable &IOleContainer::Table()
{
    static const SInterfaceTable table{
        Iid, "IOleContainer", false,
        {InProcessMember<IOleContainer, &IOleContainer::ParseDisplayName>("ParseDisplayName", kParseDisplayName),
         InProcessMember<IOleContainer, &IOleContainer::EnumObjects>("EnumObjects", kEnumObjects),
         InProcessMember<IOleContainer, &IOleContainer::LockContainer>("LockContainer", kLockContainer)}};
    return table;
}

// A new interface needs its table in the list and, if it is to be called through a proxy, a
// RegisterProxyClass line as well.
void RegisterBrowserTypes()
{
    static std::once_flag once;
    // Threads that call at the same time wait here until the first has finished, so whoever
    // returns finds the whole set registered. If the registration throws, the flag stays unset and
    // the next call runs it again from the start.
    std::call_once(once, [] {
        // Each & takes the address of the table that Table() returns, not of the function, so
        // building this list also builds the tables.
        for (const SInterfaceTable *table :
             {&IOleWindow::Table(), &IDockingWindow::Table(), &IDeskBand::Table(), &IObjectWithSite::Table(),
              &IInputObject::Table(), &IInputObjectSite::Table(), &IServiceProvider::Table(), &IWebBrowser::Table(),
              &IWebBrowserApp::Table(), &IWebBrowser2::Table(), &DWebBrowserEvents2::Table(),
              &IHTMLDocument2::Table(), &IHTMLSelectionObject::Table(), &IHTMLTxtRange::Table(),
              &IEnumUnknown::Table(), &IOleContainer::Table()})
            RegisterInterfaceTable(table);
        // The template proxies are registered once for each interface they are used with.
        // DWebBrowserEvents2 has a table above but no proxy class in this list.
        RegisterProxyClass<COleWindowProxy<IOleWindow>>();
        RegisterProxyClass<CDockingWindowProxy<IDockingWindow>>();
        RegisterProxyClass<CDeskBandProxy>();
        RegisterProxyClass<CObjectWithSiteProxy>();
        RegisterProxyClass<CInputObjectProxy>();
        RegisterProxyClass<CInputObjectSiteProxy>();
        RegisterProxyClass<CServiceProviderProxy>();
        RegisterProxyClass<CWebBrowserProxy<IWebBrowser>>();
        RegisterProxyClass<CWebBrowserAppProxy<IWebBrowserApp>>();
        RegisterProxyClass<CWebBrowser2Proxy>();
        RegisterProxyClass<CHTMLDocument2Proxy>();
        RegisterProxyClass<CHTMLSelectionObjectProxy>();
        RegisterProxyClass<CHTMLTxtRangeProxy>();
        RegisterProxyClass<CEnumUnknownProxy>();
        RegisterProxyClass<COleContainerProxy>();
    });
}
