#include "core/QXContact.h"

#include "core/Utils.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <locale>

namespace {

// The user's locale (from the environment), made once. A plain "C" or "POSIX" environment
// upper-cases ASCII only, so it gives way to "C.UTF-8", as narrow text is UTF-8 throughout. The
// locale is only read afterwards, so every thread may use it; the process's global locale is
// never touched (other threads format numbers with it).
const std::locale &UserLocale()
{
    static const std::locale locale = [] {
        try {
            std::locale user("");
            if (user.name() != "C" && user.name() != "POSIX")
                return user;
        } catch (const std::exception &) {
        }
        try {
            return std::locale("C.UTF-8");
        } catch (const std::exception &) {
            return std::locale::classic();
        }
    }();
    return locale;
}

const std::ctype<wchar_t> &UserCType()
{
    static const std::ctype<wchar_t> &ctype = std::use_facet<std::ctype<wchar_t>>(UserLocale());
    return ctype;
}

// The next character of the text as an upper-case code point, so that a character outside the
// basic plane compares as a whole; `at` moves past it.
char32_t NextUpper(const std::u16string &text, std::size_t &at)
{
    char32_t code = text[at++];
    if (code < 0x80)
        return code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
    if (code >= 0xD800 && code < 0xDC00 && at < text.size() && text[at] >= 0xDC00 && text[at] < 0xE000)
        code = 0x10000 + ((code - 0xD800) << 10) + (text[at++] - 0xDC00);
    return static_cast<char32_t>(UserCType().toupper(static_cast<wchar_t>(code)));
}

std::u32string UpperCase(const std::u16string &text)
{
    std::u32string upper;
    upper.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        upper.push_back(NextUpper(text, at));
    return upper;
}

// Whether the upper-cased `wanted` occurs in `candidate`, upper-casing it on the way (no
// allocation: a search visits every value of every contact).
bool ContainsUpper(const std::u16string &candidate, const std::u32string &wanted)
{
    for (std::size_t start = 0; start < candidate.size();) {
        std::size_t at = start;
        std::size_t matched = 0;
        while (matched < wanted.size() && at < candidate.size() &&
               NextUpper(candidate, at) == wanted[matched])
            ++matched;
        if (matched == wanted.size())
            return true;
        NextUpper(candidate, start); // on to the next character
    }
    return false;
}

} // namespace

CQXContact::CQXContact() : m_data(std::make_shared<SData>()) {}

CQXContact::SData &CQXContact::Own()
{
    if (m_data.use_count() > 1)
        m_data = std::make_shared<SData>(*m_data);
    return *m_data;
}

void CQXContact::SetAttribute(const std::string &name, const std::string &value)
{
    SetAttributeBstr(name, Utf8ToUtf16(value));
}

void CQXContact::SetAttributeBstr(const std::string &name, const std::u16string &value)
{
    SData &data = Own();
    data.attributes[name] = value;
    data.cachedXml.clear();
}

std::string CQXContact::GetAttribute(const std::string &name) const
{
    return Utf16ToUtf8(GetAttributeBstr(name));
}

std::u16string CQXContact::GetAttributeBstr(const std::string &name) const
{
    auto found = m_data->attributes.find(name);
    return found == m_data->attributes.end() ? std::u16string() : found->second;
}

std::vector<std::string> CQXContact::GetAttributeNames() const
{
    std::vector<std::string> names;
    for (const auto &[name, value] : m_data->attributes)
        names.push_back(name);
    return names;
}

const std::u16string &CQXContact::ValueForXml(const std::string &name, const std::u16string &value) const
{
    if (name == "FullName")
        return m_data->fullName;
    if (name == "Department")
        return m_data->department;
    if (name == "Description")
        return m_data->description;
    return value;
}

const std::u16string &CQXContact::ValueForMatch(const std::string &name, const std::u16string &value) const
{
    if (name == "FirstName")
        return m_data->firstName;
    if (name == "LastName")
        return m_data->lastName;
    if (name == "FullName")
        return m_data->fullName;
    return value;
}

bool CQXContact::Matches(const std::u16string &text) const
{
    if (text.empty())
        return true;
    const std::u32string wanted = UpperCase(text);
    return std::any_of(m_data->attributes.begin(), m_data->attributes.end(), [&](const auto &attribute) {
        return ContainsUpper(ValueForMatch(attribute.first, attribute.second), wanted);
    });
}

const std::u16string &CQXContact::WriteXml()
{
    static const std::u16string none;
    if (m_data->attributes.empty())
        return none;
    if (!m_data->cachedXml.empty())
        return m_data->cachedXml;
    std::size_t size = 20;
    for (const auto &[name, value] : m_data->attributes)
        size += 2 * name.size() + 5 + ValueForXml(name, value).size();
    std::u16string xml;
    xml.reserve(size); // a directory of thousands builds one per contact: no regrowing
    xml = u"<Entry>\n";
    for (const auto &[name, value] : m_data->attributes) {
        const std::u16string element = Utf8ToUtf16(CUtils::EscapeXml(name));
        xml.append(u"<").append(element).append(u">");
        xml.append(CUtils::EscapeXmlBstr(ValueForXml(name, value)));
        xml.append(u"</").append(element).append(u">");
    }
    xml += u"\n</Entry>";
    // Copies share the record: the text is cached in this contact's own one.
    SData &data = Own();
    data.cachedXml = std::move(xml);
    return data.cachedXml;
}
