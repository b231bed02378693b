#pragma once
// A mail item in one of the four forms an inspector shows: an HTML message read or composed, a
// plain text message and a rich text message (both read).

#include "hosts/browser/ThreadCheck.h"

#include "platform/outlook/OutlookObjectModel.h"

#include <optional>
#include <string>

namespace outlook_host {

enum class EMailForm { HtmlRead, HtmlCompose, PlainText, RichText };

// "html-read", "html-compose", "plain", "rich".
std::optional<EMailForm> MailFormNamed(const std::string &name);
// The editor an inspector of the form uses (an OlEditorType).
LONG EditorTypeOf(EMailForm form);

class COutlookMailItem final : public CComObjectRoot<IDispatchImpl<_MailItem>> {
public:
    explicit COutlookMailItem(EMailForm form);

    HRESULT get_BodyFormat(LONG *format) override;
    HRESULT get_Body(BSTR *body) override;
    HRESULT get_HTMLBody(BSTR *body) override;
    HRESULT get_Sent(VARIANT_BOOL *sent) override;
    // A mail item's inspector is opened by the host, not through the item.
    HRESULT get_GetInspector(IDispatch **inspector) override;

    EMailForm Form() const { return m_form; }

private:
    browser_host::CThreadCheck m_check;
    EMailForm m_form;
};

} // namespace outlook_host
