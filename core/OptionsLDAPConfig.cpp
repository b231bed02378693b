/*
 * Packs pairs of names into one delimited text and unpacks them again. Names are escaped before
 * the separators go in, so the reader can cut the raw text at "\", then at "|", and unescape only
 * the pieces. Unescaping first would turn a name's own characters into separators. No parsed form
 * is kept: each request for the pairs walks the whole text.
 */
#include "core/OptionsLDAPConfig.h"

#include <algorithm>
#include <iterator>

#include <strings.h>

namespace {

constexpr char kEntrySeparator = '\\';
constexpr char kNameSeparator = '|';
constexpr char kEscape = '%';

// The characters a name may not hold as they are, and how the stored text writes each.
struct SEscape {
    char character;
    const char *escaped;
};
// The escape character needs its own entry: without it a name typed as "%5C" would be stored
// unchanged and read back as "\".
constexpr SEscape kEscapes[] = {{kEscape, "%25"}, {kEntrySeparator, "%5C"}, {kNameSeparator, "%7C"}};

std::string Escaped(const std::string &name)
{
    std::string text;
    text.reserve(name.size());
    for (char c : name) {
        const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                         [c](const SEscape &e) { return e.character == c; });
        if (escape == std::end(kEscapes))
            text += c;
        else
            text += escape->escaped;
    }
    return text;
}

// Only the three escapes are read back: any other "%" is a character of the name, so a list
// stored before names were escaped reads as it always did.
std::string Unescaped(const std::string &text)
{
    std::string name;
    name.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes), [&](const SEscape &e) {
            // Case is ignored, so "%5c" reads like "%5C". The comparison stops at the terminating
            // null, so a trailing "%5" stays as it is.
            return strncasecmp(text.c_str() + at, e.escaped, 3) == 0;
        });
        if (escape == std::end(kEscapes)) {
            name += text[at];
        } else {
            name += escape->character;
            // The loop's own step passes the third character. Decoded output is not scanned again:
            // "%255C" gives "%", then "5C".
            at += 2;
        }
    }
    return name;
}

} // namespace

void COptionsLDAPConfig::ClearAttributeList() { m_attributes.clear(); }

void COptionsLDAPConfig::AddAttributeMapping(const std::string &first, const std::string &second)
{
    if (first.empty() && second.empty())
        return;
    if (!m_attributes.empty())
        m_attributes += kEntrySeparator;
    m_attributes += Escaped(first);
    m_attributes += kNameSeparator;
    m_attributes += Escaped(second);
}

std::vector<COptionsLDAPConfig::AttributeMapping> COptionsLDAPConfig::GetAttributeMappings() const
{
    std::vector<AttributeMapping> mappings;
    size_t start = 0;
    while (true) {
        const size_t end = m_attributes.find(kEntrySeparator, start);
        AttributeMapping mapping = ParseAttributeMapping(m_attributes.substr(start, end - start));
        if (!mapping.first.empty() || !mapping.second.empty())
            mappings.push_back(std::move(mapping));
        if (end == std::string::npos)
            break;
        // After a trailing "\" this equals the text's size; substr then yields an empty entry,
        // which is dropped.
        start = end + 1;
    }
    return mappings;
}

COptionsLDAPConfig::AttributeMapping COptionsLDAPConfig::ParseAttributeMapping(const std::string &entry)
{
    const size_t bar = entry.find(kNameSeparator);
    if (bar == std::string::npos)
        return {};
    AttributeMapping mapping{Unescaped(entry.substr(0, bar)), Unescaped(entry.substr(bar + 1))};
    if (mapping.second.empty())
        mapping.second = mapping.first;
    return mapping;
}
