#pragma once
// The browser object of one window, as its bands and helper objects see it: navigation (recorded,
// then DownloadBegin, NavigateComplete2 and DocumentComplete to the DWebBrowserEvents2 sinks), the
// browser bars (ShowBrowserBar, carried out by the window), the document, the address and the
// frame window; the window fires OnQuit and WindowStateChanged through it.

#include "hosts/browser/HtmlDocumentStandIn.h"
#include "hosts/browser/ThreadCheck.h"

#include "platform/browser/WebBrowser.h"
#include "platform/com/ConnectionPoint.h"

#include <cstdint>
#include <string>
#include <vector>

namespace browser_host {

// What the browser object asks of its window.
class IBrowserFrame {
public:
    // Shows the band of `clsid`, creating and siting it when the window has none, or hides it.
    virtual HRESULT ShowBar(const CLSID &clsid, bool show) = 0;
    virtual HWND FrameWindow() const = 0;

protected:
    ~IBrowserFrame() = default;
};

// One Navigate or Navigate2 as the browser received it.
struct SNavigation {
    std::string method; // "Navigate" or "Navigate2"
    std::string url;
    LONG flags = 0;
    std::string targetFrame;
    std::vector<std::uint8_t> postData;
    std::string headers;
};

class CWebBrowserStandIn final : public CComObjectRoot<IDispatchImpl<IWebBrowser2>, CConnectionPointContainerImpl> {
public:
    CWebBrowserStandIn(int window, IBrowserFrame &frame);
    // A browser embedded in another host's view (a frame), recording through `record`.
    CWebBrowserStandIn(CThreadCheck::Recorder record, IBrowserFrame &frame);
    ~CWebBrowserStandIn() override;

    HRESULT Navigate(BSTR url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData, VARIANT *headers) override;
    HRESULT get_Document(IDispatch **document) override;
    HRESULT get_LocationURL(BSTR *url) override;
    HRESULT get_HWND(SHANDLE_PTR *window) override;
    HRESULT Navigate2(VARIANT *url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData,
                      VARIANT *headers) override;
    HRESULT ShowBrowserBar(VARIANT *clsid, VARIANT *show, VARIANT *size) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    void FireOnQuit();
    void FireWindowStateChanged(bool visible);
    // The frame is going: ShowBrowserBar no longer reaches it.
    void DetachFrame() { m_frame = nullptr; }
    std::vector<SNavigation> Navigations() const { return m_navigations; }
    CHtmlDocumentStandIn &Document() { return *m_document; }

private:
    class CRefusingPoint;

    HRESULT Go(SNavigation navigation);

    CThreadCheck m_check;
    IBrowserFrame *m_frame;
    CConnectionPoint &m_events;
    CComPtr<CHtmlDocumentStandIn> m_document;
    std::vector<SNavigation> m_navigations;
};

} // namespace browser_host
