#include "hosts/outlook/OutlookMailItem.h"

#include "hosts/outlook/OutlookFiles.h"

#include "platform/win/TextConversion.h"

namespace outlook_host {

namespace {

struct SForm {
    EMailForm form;
    const char *name;
    LONG bodyFormat;
    LONG editor;
    bool sent;
};

constexpr SForm kForms[] = {
    {EMailForm::HtmlRead, "html-read", olFormatHTML, olEditorHTML, true},
    {EMailForm::HtmlCompose, "html-compose", olFormatHTML, olEditorHTML, false},
    {EMailForm::PlainText, "plain", olFormatPlain, olEditorText, true},
    {EMailForm::RichText, "rich", olFormatRichText, olEditorRTF, true},
};

const SForm &FormOf(EMailForm form)
{
    for (const SForm &each : kForms)
        if (each.form == form)
            return each;
    return kForms[0];
}

constexpr const char *kBody = "Call me at +1 555 0100";

} // namespace

std::optional<EMailForm> MailFormNamed(const std::string &name)
{
    for (const SForm &each : kForms)
        if (name == each.name)
            return each.form;
    return std::nullopt;
}

LONG EditorTypeOf(EMailForm form) { return FormOf(form).editor; }

COutlookMailItem::COutlookMailItem(EMailForm form) : m_check(Recorder()), m_form(form) {}

HRESULT COutlookMailItem::get_BodyFormat(LONG *format)
{
    if (const HRESULT hr = Enter(m_check, "BodyFormat"); hr != S_OK)
        return hr;
    if (!format)
        return E_POINTER;
    *format = FormOf(m_form).bodyFormat;
    return S_OK;
}

HRESULT COutlookMailItem::get_Body(BSTR *body)
{
    if (const HRESULT hr = Enter(m_check, "Body"); hr != S_OK)
        return hr;
    if (!body)
        return E_POINTER;
    *body = Utf8ToBstr(kBody);
    return S_OK;
}

HRESULT COutlookMailItem::get_HTMLBody(BSTR *body)
{
    if (const HRESULT hr = Enter(m_check, "HTMLBody"); hr != S_OK)
        return hr;
    if (!body)
        return E_POINTER;
    *body = Utf8ToBstr(std::string("<html><body>") + kBody + "</body></html>");
    return S_OK;
}

HRESULT COutlookMailItem::get_Sent(VARIANT_BOOL *sent)
{
    if (const HRESULT hr = Enter(m_check, "Sent"); hr != S_OK)
        return hr;
    if (!sent)
        return E_POINTER;
    *sent = FormOf(m_form).sent ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT COutlookMailItem::get_GetInspector(IDispatch **inspector)
{
    if (inspector)
        *inspector = nullptr;
    const HRESULT hr = Enter(m_check, "GetInspector");
    return hr != S_OK ? hr : E_NOTIMPL;
}

} // namespace outlook_host
