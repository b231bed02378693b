/*
 * Builds the ribbon XML by joining fixed ASCII pieces with the caller's labels, each label passing
 * through the escaper on its way in. The kind word alone ties a button to its callbacks.
 */
#include "outlook_addin/RibbonMarkup.h"

#include "platform/office/Ribbon.h"

#include <algorithm>
#include <iterator>

namespace {

// Widens char by char without decoding, so it suits only ASCII text; labels must not come through
// here.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// One large button: its id, label and the names of its four callbacks.
std::u16string Button(std::string_view kind, const std::u16string &label)
{
    // Kind "Home" gives the id TelephonyToolbarDialHome and the callbacks GetEnabledHome,
    // GetImageHome and DialHome. The suffix also keeps the id apart from the group's, which is the
    // bare prefix.
    return u"<button id=\"TelephonyToolbarDial" + Ascii(kind) + u"\" size=\"large\" label=\"" +
           EscapeXmlAttribute(label) + u"\" getEnabled=\"GetEnabled" + Ascii(kind) +
           u"\" getImage=\"GetImage" + Ascii(kind) + u"\" onAction=\"Dial" + Ascii(kind) + u"\"/>";
}

} // namespace

std::u16string EscapeXmlAttribute(std::u16string_view text)
{
    struct SEntity {
        char16_t character;
        std::u16string_view reference;
    };
    static constexpr SEntity kEntities[] = {
        {u'&', u"&amp;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'"', u"&quot;"}, {u'\'', u"&apos;"}};
    std::u16string escaped;
    escaped.reserve(text.size());
    // One pass over the input means an ampersand that belongs to an inserted reference is not
    // escaped again: "R&D" grows from 3 to 7 characters, once.
    for (const char16_t c : text) {
        const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                         [c](const SEntity &each) { return each.character == c; });
        if (entity != std::end(kEntities))
            escaped += entity->reference;
        else
            escaped += c;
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
