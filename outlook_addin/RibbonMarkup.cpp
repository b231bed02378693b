#include "outlook_addin/RibbonMarkup.h"

#include "platform/office/Ribbon.h"

namespace {

std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// One large button: its id, label and the names of its four callbacks.
std::u16string Button(std::string_view kind, const std::u16string &label)
{
    return u"<button id=\"TelephonyToolbarDial" + Ascii(kind) + u"\" size=\"large\" label=\"" +
           EscapeXmlAttribute(label) + u"\" getEnabled=\"GetEnabled" + Ascii(kind) +
           u"\" getImage=\"GetImage" + Ascii(kind) + u"\" onAction=\"Dial" + Ascii(kind) + u"\"/>";
}

} // namespace

std::u16string EscapeXmlAttribute(std::u16string_view text)
{
    std::u16string escaped;
    escaped.reserve(text.size());
    for (const char16_t c : text) {
        switch (c) {
        case u'&':
            escaped += u"&amp;";
            break;
        case u'<':
            escaped += u"&lt;";
            break;
        case u'>':
            escaped += u"&gt;";
            break;
        case u'"':
            escaped += u"&quot;";
            break;
        case u'\'':
            escaped += u"&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::u16string BuildRibbonMarkup(const SRibbonLabels &labels)
{
    return u"<customUI xmlns=\"" + Ascii(kCustomUiNamespace) + u"\" onLoad=\"Ribbon_OnLoad\"><ribbon><tabs>" +
           u"<tab id=\"TelephonyToolbar\" label=\"" + EscapeXmlAttribute(labels.tab) + u"\">" +
           u"<group id=\"TelephonyToolbarDial\" label=\"" + EscapeXmlAttribute(labels.group) + u"\">" +
           Button("Business", labels.business) + Button("Home", labels.home) +
           Button("Mobile", labels.mobile) + u"</group></tab></tabs></ribbon></customUI>";
}
