#include "core/QXContact.h"

#include "core/Utils.h"
#include "platform/win/TextConversion.h"
#include "platform/win/UnicodeText.h"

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
char32_t NextUpper(std::u16string_view text, std::size_t &at)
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
bool ContainsUpper(std::u16string_view candidate, const std::u32string &wanted)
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

// The same, with the candidate in composed form as `wanted` is: an accented letter is found
// however either text encodes it. Only a value not composed already is copied to compose it.
bool ContainsComposedUpper(const std::u16string &candidate, const std::u32string &wanted)
{
    if (IsComposedForm(candidate))
        return ContainsUpper(candidate, wanted);
    return ContainsUpper(ComposedForm(candidate), wanted);
}

// The room made for a new contact's attributes: as many as a directory's contact usually has.
constexpr std::size_t kUsualAttributes = 8;

// Where the name is in the attributes (sorted by name), or where it would go.
template <class Attributes> auto FindName(Attributes &attributes, const std::string &name)
{
    return std::lower_bound(attributes.begin(), attributes.end(), name,
                            [](const auto &attribute, const std::string &wanted) { return attribute.first < wanted; });
}

// Appends the name escaped as an element name.
void AppendElementName(std::string &xml, const std::string &name)
{
    if (name.find_first_of("&<>") == std::string::npos)
        xml += name;
    else
        xml += CUtils::EscapeXml(name);
}

// Appends the value in UTF-8, escaped as element text.
void AppendElementText(std::string &xml, const std::u16string &value)
{
    const std::size_t start = xml.size();
    AppendUtf16AsUtf8(xml, value);
    if (xml.find_first_of("&<>", start) == std::string::npos)
        return;
    const std::string escaped = CUtils::EscapeXml(xml.substr(start));
    xml.replace(start, std::string::npos, escaped);
}

} // namespace

CQXContact::CXmlCache::CXmlCache(const CXmlCache &other)
{
    if (const std::string *text = other.Get())
        m_text.store(new std::string(*text), std::memory_order_release);
}

const std::string &CQXContact::CXmlCache::Store(std::string text)
{
    auto stored = std::make_unique<std::string>(std::move(text));
    std::string *expected = nullptr;
    if (m_text.compare_exchange_strong(expected, stored.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *stored.release();
    return *expected; // another copy on another thread was first: its text is the same
}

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

void CQXContact::SetAttributeBstr(const std::string &name, std::u16string value)
{
    SData &data = Own();
    const auto at = FindName(data.attributes, name);
    if (at != data.attributes.end() && at->first == name) {
        at->second = std::move(value);
    } else if (data.attributes.empty()) {
        data.attributes.reserve(kUsualAttributes);
        data.attributes.emplace_back(name, std::move(value));
    } else {
        data.attributes.emplace(at, name, std::move(value));
    }
    data.xml.Clear();
}

std::string CQXContact::GetAttribute(const std::string &name) const
{
    return Utf16ToUtf8(GetAttributeBstr(name));
}

std::u16string CQXContact::GetAttributeBstr(const std::string &name) const
{
    const auto found = FindName(m_data->attributes, name);
    return found == m_data->attributes.end() || found->first != name ? std::u16string() : found->second;
}

std::vector<std::string> CQXContact::GetAttributeNames() const
{
    std::vector<std::string> names;
    names.reserve(m_data->attributes.size());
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

CQXContact::CSearchText::CSearchText(const std::u16string &text)
    : m_empty(text.empty()), m_wanted(IsComposedForm(text) ? UpperCase(text) : UpperCase(ComposedForm(text)))
{
}

bool CQXContact::Matches(const std::u16string &text) const { return Matches(CSearchText(text)); }

bool CQXContact::Matches(const CSearchText &text) const
{
    if (text.m_empty)
        return true;
    return std::any_of(m_data->attributes.begin(), m_data->attributes.end(), [&](const auto &attribute) {
        return ContainsComposedUpper(ValueForMatch(attribute.first, attribute.second), text.m_wanted);
    });
}

const std::string &CQXContact::WriteXml()
{
    static const std::string none;
    if (m_data->attributes.empty())
        return none;
    // Built in the shared record, not in a copy of it: the contacts a directory holds and the
    // results copied from them build their text once between them, when a page first needs it.
    if (const std::string *text = m_data->xml.Get())
        return *text;
    return m_data->xml.Store(BuildXml());
}

std::string CQXContact::BuildXml() const
{
    std::size_t size = 20;
    for (const auto &[name, value] : m_data->attributes)
        size += 2 * name.size() + 5 + ValueForXml(name, value).size();
    std::string xml;
    xml.reserve(size); // a directory of thousands builds one per contact: rarely regrown
    xml = "<Entry>\n";
    for (const auto &[name, value] : m_data->attributes) {
        xml += '<';
        AppendElementName(xml, name);
        xml += '>';
        AppendElementText(xml, ValueForXml(name, value));
        xml += "</";
        AppendElementName(xml, name);
        xml += '>';
    }
    xml += "\n</Entry>";
    return xml;
}
