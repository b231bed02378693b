#pragma once
// The document of a browser window: its address (`url`), which the window sets on each
// navigation and which a caller may put (recorded as "document url <url>", or with " refused"
// after it when the host's gate refused it; a put is told to the driver's observer,
// hosts/standin/ShownChanges.h); its design mode
// (recorded when put); what the user has selected, which a host operation sets; and the frames it
// embeds, each a browser with a document of its own, listed through IOleContainer. The Outlook
// and Office hosts reuse it for their own document objects, with their own record.

#include "hosts/browser/ThreadCheck.h"

#include "platform/browser/WebBrowser.h"

#include <functional>
#include <string>
#include <vector>

namespace browser_host {

class CHtmlDocumentStandIn final : public CComObjectRoot<IDispatchImpl<IHTMLDocument2>, IOleContainer> {
public:
    explicit CHtmlDocumentStandIn(int window) : m_check(window) {}
    // A document of another host, recording through `record`.
    explicit CHtmlDocumentStandIn(CThreadCheck::Recorder record) : m_check(std::move(record)) {}

    HRESULT get_url(BSTR *url) override;
    HRESULT put_url(BSTR url) override;
    HRESULT get_designMode(BSTR *mode) override;
    HRESULT put_designMode(BSTR mode) override;
    HRESULT get_selection(IHTMLSelectionObject **selection) override;

    HRESULT ParseDisplayName(IUnknown *, LPOLESTR, ULONG *, IUnknown **) override { return E_NOTIMPL; }
    HRESULT EnumObjects(DWORD flags, IEnumUnknown **objects) override;
    HRESULT LockContainer(BOOL) override { return S_OK; }

    // Decides each put of the url before it is made: a failure is the put's answer, and the
    // address stays.
    void SetUrlGate(std::function<HRESULT(const std::string &url)> gate) { m_urlGate = std::move(gate); }
    // The window's own change of address (not recorded as a put).
    void SetUrl(const std::string &url) { m_url = url; }
    const std::string &Url() const { return m_url; }
    // The user selects `text` ("Text"), or nothing with an empty text ("None"); a `type` given
    // names the selection's kind itself ("Control" for an image whose text is `text`, say).
    void Select(const std::string &text, const std::string &type = "")
    {
        m_selection = text;
        m_selectionType = !type.empty() ? type : text.empty() ? "None" : "Text";
    }
    // The document's own change of design mode (a mail opened for writing; not recorded as a put).
    void SetDesignMode(const std::string &mode) { m_designMode = mode; }
    // A frame of the page: an embedded browser object.
    void AddFrame(IUnknown *frame) { m_frames.emplace_back(frame); }

private:
    CThreadCheck m_check;
    std::string m_url = "about:blank";
    std::string m_designMode = "Off";
    std::string m_selection;
    std::string m_selectionType = "None";
    std::vector<CComPtr<IUnknown>> m_frames;
    std::function<HRESULT(const std::string &)> m_urlGate;
};

} // namespace browser_host
