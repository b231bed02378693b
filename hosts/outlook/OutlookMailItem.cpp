/*
 * Answers a mail item's properties from a fixed table, in which the item's form selects the row.
 * The body text is the same for every form; the form decides the reported format, the sent state
 * and the editor type that EditorTypeOf gives.
 */
#include "hosts/outlook/OutlookMailItem.h"

#include "hosts/outlook/OutlookFiles.h"

#include "platform/win/TextConversion.h"

namespace outlook_host {

namespace {

// One row per form, tying the name that MailFormNamed accepts to the values the item reports.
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

// A value without a row falls back to the first one, HtmlRead, so the reference returned is always
// valid; a new form therefore needs its own row.
const SForm &FormOf(EMailForm form)
{
    for (const SForm &each : kForms)
        if (each.form == form)
            return each;
    return kForms[0];
}

constexpr const char *kBody = "Call me at +1 555 0100";

} // namespace

// The match is exact and case-sensitive: "plain" gives PlainText, "Plain" gives nullopt.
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
    return Answer(m_check, "BodyFormat", format, [&] { return FormOf(m_form).bodyFormat; });
}

HRESULT COutlookMailItem::get_Body(BSTR *body)
{
    return Answer(m_check, "Body", body, [&] { return Utf8ToBstr(kBody); });
}

HRESULT COutlookMailItem::get_HTMLBody(BSTR *body)
{
    // The plain body wrapped in tags, whatever the form, so a plain text item answers HTMLBody
    // too.
    return Answer(m_check, "HTMLBody", body,
                  [&] { return Utf8ToBstr(std::string("<html><body>") + kBody + "</body></html>"); });
}

HRESULT COutlookMailItem::get_Sent(VARIANT_BOOL *sent)
{
    return Answer(m_check, "Sent", sent, [&] { return FormOf(m_form).sent ? VARIANT_TRUE : VARIANT_FALSE; });
}

HRESULT COutlookMailItem::get_GetInspector(IDispatch **inspector)
{
    if (inspector)
        *inspector = nullptr;
    // Enter still runs first, so its own failure takes precedence over E_NOTIMPL.
    const HRESULT hr = Enter(m_check, "GetInspector");
    return hr != S_OK ? hr : E_NOTIMPL;
}

} // namespace outlook_host
