#pragma once
// The document of a browser window: its address (`url`), which the window sets on each
// navigation and which a caller may put (recorded as "document url <url>"). The Outlook and
// Office hosts reuse it for their own document objects, with their own record.

#include "hosts/browser/ThreadCheck.h"

#include "platform/browser/WebBrowser.h"

#include <string>

namespace browser_host {

class CHtmlDocumentStandIn final : public CComObjectRoot<IDispatchImpl<IHTMLDocument2>> {
public:
    explicit CHtmlDocumentStandIn(int window) : m_check(window) {}
    // A document of another host, recording through `record`.
    explicit CHtmlDocumentStandIn(CThreadCheck::Recorder record) : m_check(std::move(record)) {}

    HRESULT get_url(BSTR *url) override;
    HRESULT put_url(BSTR url) override;

    // The window's own change of address (not recorded as a put).
    void SetUrl(const std::string &url) { m_url = url; }
    const std::string &Url() const { return m_url; }

private:
    CThreadCheck m_check;
    std::string m_url = "about:blank";
};

} // namespace browser_host
