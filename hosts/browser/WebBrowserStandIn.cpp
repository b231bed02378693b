/*
 * Plays a browser object that loads nothing: a navigation is recorded, stored as the document's
 * URL, added to a list and then announced to the DWebBrowserEvents2 sinks. Navigate and Navigate2
 * differ in how they read the URL and in their failure switch, and meet in Go. The COM methods
 * here test the owner thread first, so a call from another thread ends with its record line and
 * RPC_E_WRONG_THREAD. FireOnQuit and FireWindowStateChanged make no such test.
 */
#include "hosts/browser/WebBrowserStandIn.h"

#include "hosts/browser/BrowserFiles.h"

#include <cstdio>

namespace browser_host {

// The events' connection point while "refuse Advise" is on: it refuses every sink.
class CWebBrowserStandIn::CRefusingPoint final : public CComObjectRoot<IConnectionPoint> {
public:
    // Every answer but Advise comes from the browser's own m_events, so the point keeps the
    // browser alive for as long as a client holds the point.
    explicit CRefusingPoint(CWebBrowserStandIn &browser) : m_browser(browser) { m_browser.AddRef(); }
    ~CRefusingPoint() override { m_browser.Release(); }
    HRESULT GetConnectionInterface(IID *iid) override { return m_browser.m_events.GetConnectionInterface(iid); }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer **container) override
    {
        return m_browser.m_events.GetConnectionPointContainer(container);
    }
    HRESULT Advise(IUnknown *, DWORD *cookie) override
    {
        // Zeroed so that a caller that ignores the result is not left with a stale value that
        // looks like a connection.
        if (cookie)
            *cookie = 0;
        Record(m_browser.m_check.Window(), "Advise refused");
        return CONNECT_E_ADVISELIMIT;
    }
    HRESULT Unadvise(DWORD cookie) override { return m_browser.m_events.Unadvise(cookie); }

private:
    CWebBrowserStandIn &m_browser;
};

namespace {

// No conversion is tried: a null pointer or any type other than a plain VT_BSTR, VT_BSTR |
// VT_BYREF included, gives an empty text.
std::string TextOf(const VARIANT *value)
{
    return value && value->vt == VT_BSTR ? BstrToUtf8(value->bstrVal) : std::string();
}

// Takes whatever VariantChangeType can turn into a VT_I4, such as a VT_I2 of 4. A null pointer or
// a failed conversion gives 0, so unusable flags look the same as no flags.
LONG NumberOf(const VARIANT *value)
{
    if (!value)
        return 0;
    CComVariant number;
    return VariantChangeType(&number, value, 0, VT_I4) == S_OK ? number.lVal : 0;
}

std::vector<std::uint8_t> BytesOf(const VARIANT *value)
{
    std::vector<std::uint8_t> bytes;
    if (!value || value->vt != (VT_ARRAY | VT_UI1) || !value->parray)
        return bytes;
    // These starting values describe an empty array, so if neither bound can be read the test
    // below returns no bytes.
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(value->parray, 1, &lower);
    SafeArrayGetUBound(value->parray, 1, &upper);
    void *data = nullptr;
    if (upper < lower || SafeArrayAccessData(value->parray, &data) != S_OK)
        return bytes;
    const auto *first = static_cast<const std::uint8_t *>(data);
    // Both bounds are inclusive, so 0 and 4 give 5 bytes. The data pointer already stands at the
    // element of the lower bound, which is why `lower` is not added to it.
    bytes.assign(first, first + (upper - lower + 1));
    SafeArrayUnaccessData(value->parray);
    return bytes;
}

} // namespace

CWebBrowserStandIn::CWebBrowserStandIn(int window, IBrowserFrame &frame)
    : m_check(window), m_frame(&frame), m_events(AddConnectionPoint(DIID_DWebBrowserEvents2)),
      m_document(new CHtmlDocumentStandIn(window))
{
    m_document->Release(); // the CComPtr holds the one reference
}

CWebBrowserStandIn::CWebBrowserStandIn(CThreadCheck::Recorder record, IBrowserFrame &frame)
    : m_check(record), m_frame(&frame), m_events(AddConnectionPoint(DIID_DWebBrowserEvents2)),
      m_document(new CHtmlDocumentStandIn(record))
{
    m_document->Release(); // the CComPtr holds the one reference
}

CWebBrowserStandIn::~CWebBrowserStandIn() = default;

HRESULT CWebBrowserStandIn::Navigate(BSTR url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData,
                                     VARIANT *headers)
{
    if (m_check.WrongThread("Navigate"))
        return RPC_E_WRONG_THREAD;
    // Tested before Go, so a navigation made to fail leaves the list, the document and the sinks
    // untouched.
    if (SwitchOn(kFailNavigate)) {
        Record(m_check.Window(), "Navigate failed");
        return E_FAIL;
    }
    return Go({"Navigate", BstrToUtf8(url), NumberOf(flags), TextOf(targetFrame), BytesOf(postData), TextOf(headers)});
}

HRESULT CWebBrowserStandIn::Navigate2(VARIANT *url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData,
                                      VARIANT *headers)
{
    if (m_check.WrongThread("Navigate2"))
        return RPC_E_WRONG_THREAD;
    if (SwitchOn(kFailNavigate2)) {
        Record(m_check.Window(), "Navigate2 failed");
        return E_FAIL;
    }
    // A URL that is not a BSTR is not refused: TextOf makes it empty and the navigation goes
    // ahead.
    return Go({"Navigate2", TextOf(url), NumberOf(flags), TextOf(targetFrame), BytesOf(postData), TextOf(headers)});
}

// The document and the list are updated before any event is fired, so a sink that asks for the
// address in its handler gets the new one. The record line and SetUrl must come before the
// push_back, which moves the navigation's texts away.
HRESULT CWebBrowserStandIn::Go(SNavigation navigation)
{
    Record(m_check.Window(), navigation.method + " " + navigation.url + " flags=" + std::to_string(navigation.flags) +
                                 " target=" + navigation.targetFrame +
                                 " post=" + std::to_string(navigation.postData.size()) + " headers=" + navigation.headers);
    m_document->SetUrl(navigation.url);
    m_navigations.push_back(std::move(navigation));
    CComVariant url(std::string_view(m_document->Url()));
    // Owns nothing: it only points at the local `url`, which has to outlive both events that carry
    // it.
    VARIANT byReference;
    byReference.vt = VT_BYREF | VT_VARIANT;
    byReference.pvarVal = &url;
    IDispatch *self = static_cast<IWebBrowser2 *>(this);
    m_events.FireDispatch(DISPID_DOWNLOADBEGIN, {});
    m_events.FireDispatch(DISPID_NAVIGATECOMPLETE2, {CComVariant(self), CComVariant(byReference)});
    m_events.FireDispatch(DISPID_DOCUMENTCOMPLETE, {CComVariant(self), CComVariant(byReference)});
    return S_OK;
}

// The document is made in the constructor, so there is one even before the first navigation. The
// added reference is the caller's to release.
HRESULT CWebBrowserStandIn::get_Document(IDispatch **document)
{
    if (m_check.WrongThread("get_Document"))
        return RPC_E_WRONG_THREAD;
    if (!document)
        return E_POINTER;
    *document = static_cast<IHTMLDocument2 *>(m_document.p());
    (*document)->AddRef();
    return S_OK;
}

HRESULT CWebBrowserStandIn::get_LocationURL(BSTR *url)
{
    if (m_check.WrongThread("get_LocationURL"))
        return RPC_E_WRONG_THREAD;
    if (!url)
        return E_POINTER;
    *url = Utf8ToBstr(m_document->Url());
    return S_OK;
}

// Once the frame is detached this still succeeds, with 0 as the window.
HRESULT CWebBrowserStandIn::get_HWND(SHANDLE_PTR *window)
{
    if (m_check.WrongThread("get_HWND"))
        return RPC_E_WRONG_THREAD;
    if (!window)
        return E_POINTER;
    *window = m_frame ? reinterpret_cast<SHANDLE_PTR>(m_frame->FrameWindow()) : 0;
    return S_OK;
}

HRESULT CWebBrowserStandIn::ShowBrowserBar(VARIANT *clsid, VARIANT *show, VARIANT *)
{
    if (m_check.WrongThread("ShowBrowserBar"))
        return RPC_E_WRONG_THREAD;
    const std::string text = TextOf(clsid);
    // Only a VT_BOOL that is not VARIANT_FALSE shows the bar; a missing argument or another type,
    // such as a VT_I4 of 1, hides it.
    const bool shown = show && show->vt == VT_BOOL && show->boolVal != VARIANT_FALSE;
    Record(m_check.Window(), "ShowBrowserBar " + text + (shown ? " show" : " hide"));
    // Comes after the record line, so a request that is made to fail still appears there.
    if (SwitchOn(kFailShowBrowserBar))
        return E_FAIL;
    const auto guid = GuidFromString(text);
    if (!guid || !m_frame)
        return E_INVALIDARG;
    return m_frame->ShowBar(*guid, shown);
}

HRESULT CWebBrowserStandIn::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    if (m_check.WrongThread("FindConnectionPoint"))
        return RPC_E_WRONG_THREAD;
    // The switch is read at each lookup and affects only this interface; a client that already
    // holds the ordinary point keeps it.
    if (point && iid == DIID_DWebBrowserEvents2 && SwitchOn(kRefuseAdvise)) {
        *point = new CRefusingPoint(*this);
        return S_OK;
    }
    return CConnectionPointContainerImpl::FindConnectionPoint(iid, point);
}

void CWebBrowserStandIn::FireOnQuit()
{
    Record(m_check.Window(), "OnQuit");
    m_events.FireDispatch(DISPID_ONQUIT, {});
}

void CWebBrowserStandIn::FireWindowStateChanged(bool visible)
{
    auto number = [](DWORD value) {
        CComVariant packed;
        packed.vt = VT_UI4;
        packed.ulVal = value;
        return packed;
    };
    // The mask says which bits of `flags` carry meaning, and both always do. A visible window
    // sends flags 3 with mask 3, a minimised one flags 2 with mask 3, since the enabled bit stays
    // set.
    const DWORD valid = OLECMDIDF_WINDOWSTATE_USERVISIBLE | OLECMDIDF_WINDOWSTATE_ENABLED;
    const DWORD flags = OLECMDIDF_WINDOWSTATE_ENABLED | (visible ? OLECMDIDF_WINDOWSTATE_USERVISIBLE : 0);
    Record(m_check.Window(), std::string("WindowStateChanged ") + (visible ? "visible" : "minimised"));
    m_events.FireDispatch(DISPID_WINDOWSTATECHANGED, {number(flags), number(valid)});
}

} // namespace browser_host
