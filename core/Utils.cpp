/*
 * Cleans, tests and converts short texts, and describes the machine it runs on. The phone and
 * e-mail clean-up rests on two filters, one removing and one keeping the characters of a set, with
 * the set often chosen by whether the text holds an at sign. Time stamps are checked field by
 * field before conversion, and a text that fails comes back as it was. The functions keep nothing
 * between calls but the constant character sets; locale and time zone are read from the
 * environment on each call.
 */
#include "core/Utils.h"

#include "core/LocalHostAddress.h"

#include <openssl/rand.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const std::string &PhoneSeparators()
{
    // A function-local static is built on the first call, thread-safely, so code running during
    // static initialisation elsewhere can use it too. The returned reference stays valid while the
    // program runs normally.
    static const std::string separators = "(/\\.,-_: )\t";
    return separators;
}

const std::string &AddressSeparators()
{
    static const std::string separators = "() ";
    return separators;
}

const std::string &DialableCharacters()
{
    static const std::string characters = "1234567890-";
    return characters;
}

const std::string &EmailCharacters()
{
    static const std::string characters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&*+-/=_{}|~'.?@";
    return characters;
}

namespace {

bool Contains(const std::string &set, char c) { return set.find(c) != std::string::npos; }

std::string RemoveCharsOf(const std::string &text, const std::string &set)
{
    std::string result;
    std::copy_if(text.begin(), text.end(), std::back_inserter(result),
                 [&](char c) { return !Contains(set, c); });
    return result;
}

std::string KeepCharsOf(const std::string &text, const std::string &set)
{
    std::string result;
    std::copy_if(text.begin(), text.end(), std::back_inserter(result),
                 [&](char c) { return Contains(set, c); });
    return result;
}

// The range covers codes 9 to 13. Unlike std::isspace, the test does not depend on the C locale
// and takes a negative char without trouble.
bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Most texts (names, numbers) hold nothing to escape: they are used as they are.
template <class String> bool NeedsXmlEscape(const String &text)
{
    using Char = typename String::value_type;
    // "&nbsp;" starts with "&", so this test also catches the texts that need only its removal.
    return std::any_of(text.begin(), text.end(),
                       [](Char c) { return c == Char('&') || c == Char('<') || c == Char('>'); });
}

template <class String> String EscapeXmlText(const String &text)
{
    using Char = typename String::value_type;
    // Builds the ASCII literals in the text's own character type, so one template serves both
    // UTF-8 and UTF-16.
    const auto widen = [](const char *ascii) {
        return String(ascii, ascii + std::char_traits<char>::length(ascii));
    };
    if (!NeedsXmlEscape(text))
        return text;
    String escaped = text;
    // The search resumes at the erased position, where the following text has moved up, so
    // adjacent occurrences are both removed.
    for (std::size_t at = escaped.find(widen("&nbsp;")); at != String::npos;
         at = escaped.find(widen("&nbsp;"), at))
        escaped.erase(at, 6);
    // Writing into a second string keeps the "&" of an inserted entity from being escaped again:
    // "a<b&c" gives "a&lt;b&amp;c". Input that is already escaped is escaped once more, "&lt;"
    // becoming "&amp;lt;".
    String result;
    for (Char c : escaped) {
        if (c == Char('&'))
            result += widen("&amp;");
        else if (c == Char('<'))
            result += widen("&lt;");
        else if (c == Char('>'))
            result += widen("&gt;");
        else
            result += c;
    }
    return result;
}

struct SLocaleNames {
    std::string language;
    std::string country;
};

// Letters at `from` in the locale name up to the first character that is not a letter.
std::string LettersFrom(const std::string &name, std::size_t from)
{
    std::string letters;
    // The cast is needed because std::isalpha is undefined for negative values, which bytes of
    // UTF-8 text can have where char is signed.
    for (std::size_t i = from; i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])); ++i)
        letters += name[i];
    return letters.substr(0, 63);
}

// Language and country of the locale the user's messages follow, as the C library chooses it
// ("language_COUNTRY.codeset@modifier"); the C locale counts as English (United States).
SLocaleNames DefaultLocale()
{
    std::string name;
    // The first variable with a non-empty value wins; one that is set but empty counts as not set.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    // Letters stop at the first other character, so "C.UTF-8" yields "C" and takes the default
    // below.
    SLocaleNames names{LettersFrom(name, 0), ""};
    if (names.language.empty() || names.language == "C" || names.language == "POSIX")
        return {"en", "US"};
    // The country is read only directly after an underscore: "de.UTF-8" gives "de" with an empty
    // country.
    if (name.size() > names.language.size() && name[names.language.size()] == '_')
        names.country = LettersFrom(name, names.language.size() + 1);
    return names;
}

// The number of `count` digits at `at`; -1 when one of them is not a digit.
int DigitsAt(const std::string &text, std::size_t at, std::size_t count)
{
    // The caller must ensure that at + count lies within the text; there is no bounds check here.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Reads "YYYY-MM-DDThh:mm:ss" at the start of the text as a UTC time; false when the fields
// are not digits between the right separators or do not name a real date and time.
bool ParseUtcFields(const std::string &text, std::time_t &utc)
{
    // Reads fixed positions, and the fields reach up to index 18, so the caller checks the length
    // first.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return false;
    std::tm fields{};
    // A field that is not a number arrives as -1 and needs no test of its own. In the month, day
    // or time it is out of range, timegm shifts it, and the comparison below fails. A year of -1
    // could survive the round trip, which is why tm_year must also be at least 0; that rules out
    // years before 1900 as well.
    fields.tm_year = DigitsAt(text, 0, 4) - 1900;
    fields.tm_mon = DigitsAt(text, 5, 2) - 1;
    fields.tm_mday = DigitsAt(text, 8, 2);
    fields.tm_hour = DigitsAt(text, 11, 2);
    fields.tm_min = DigitsAt(text, 14, 2);
    fields.tm_sec = DigitsAt(text, 17, 2);
    // Copied before the call because timegm writes the normalised fields back into its argument.
    const std::tm given = fields;
    utc = timegm(&fields);
    // timegm normalises out-of-range fields (a 31st of February); a real time comes back as given.
    return given.tm_year >= 0 && fields.tm_year == given.tm_year && fields.tm_mon == given.tm_mon &&
           fields.tm_mday == given.tm_mday && fields.tm_hour == given.tm_hour &&
           fields.tm_min == given.tm_min && fields.tm_sec == given.tm_sec;
}

std::string FormatTime(const std::tm &time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2d", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

} // namespace

std::string StripPhoneNumber(const std::string &number)
{
    const bool plus = !number.empty() && number[0] == '+';
    const std::string rest = plus ? number.substr(1) : number;
    // An address keeps its dots, hyphens and underscores, which are separators only in a number.
    // "+1 (555) 010-2000" becomes "+15550102000".
    const std::string &separators = Contains(rest, '@') ? AddressSeparators() : PhoneSeparators();
    const std::string stripped = RemoveCharsOf(rest, separators);
    return plus ? "+" + stripped : stripped;
}

std::string StripPhoneExtension(const std::string &number)
{
    if (number.empty())
        return "";
    const auto letters =
        std::count_if(number.begin(), number.end(), [](char c) { return c == 'x' || c == 'X'; });
    if (letters >= 2)
        return "";
    if (letters == 0)
        return StripPhoneNumber(number);
    // "555-1234 x56" is cut to "555-1234 " and stripped to "5551234".
    return StripPhoneNumber(number.substr(0, number.find_first_of("xX")));
}

std::string FilterPhoneNumber(const std::string &number)
{
    if (number.empty())
        return "";
    // The lead is set aside because the dialable set holds neither "+" nor "*". Further on in a
    // plain number both are dropped, while hyphens stay: "*69 #1" gives "*691".
    const bool hasLead = number[0] == '+' || number[0] == '*';
    const std::string lead = hasLead ? number.substr(0, 1) : "";
    const std::string rest = number.substr(lead.size());
    return lead + KeepCharsOf(rest, Contains(rest, '@') ? EmailCharacters() : DialableCharacters());
}

std::string RemoveSpaces(const std::string &text) { return RemoveCharsOf(text, " "); }

std::string KeepDigits(const std::string &text) { return KeepCharsOf(text, "0123456789"); }

bool MatchNumberSuffix(const std::string &number, const std::string &other, unsigned n)
{
    // Only the first number is stripped, so separators in the other count as characters.
    // "555-1234" and "1234" match for n 4. The size test below also keeps the subtractions from
    // wrapping.
    const std::string stripped = StripPhoneNumber(number);
    if (stripped.size() < n || other.size() < n)
        return false;
    return stripped.compare(stripped.size() - n, n, other, other.size() - n, n) == 0;
}

std::string ValidateEmailAddress(const std::string &text)
{
    if (std::count(text.begin(), text.end(), '@') >= 2)
        return "";
    const std::size_t at = text.rfind('@');
    // Without an at sign the whole text is searched for the dot.
    const std::string domain = at == std::string::npos ? text : text.substr(at + 1);
    if (!Contains(domain, '.'))
        return "";
    if (!text.empty() && text[0] == '@')
        return "";
    if (text.size() <= 4)
        return "";
    return KeepCharsOf(text, EmailCharacters());
}

std::string TrimString(const std::string &text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), IsWhiteSpace);
    // base() turns the reverse iterator into the position just after the last character kept. For
    // a blank text first is the end and last the beginning, so the comparison below yields an
    // empty string.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsWhiteSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string TrimChars(const std::string &text, const std::string &set)
{
    const std::size_t first = text.find_first_not_of(set);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::size_t GetTrimmedLength(const std::string &text) { return TrimString(text).size(); }

std::size_t FindText(const std::string &text, std::string_view needle, std::size_t from)
{
    // Without this test the subtraction below would wrap around to a huge length.
    if (from > text.size())
        return std::string::npos;
    const void *found = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return found ? static_cast<std::size_t>(static_cast<const char *>(found) - text.data())
                 : std::string::npos;
}

bool IsNotEmpty(const std::string &text) { return !text.empty(); }

bool StringToBool(const std::string &text) { return text == "TRUE" || text == "true"; }

std::string BoolToString(bool value) { return value ? "true" : "false"; }

std::string GetSystemLanguageName() { return DefaultLocale().language; }

std::string GetSystemCountryName() { return DefaultLocale().country; }

std::string GetOSDescription()
{
    int major = 0, minor = 0, build = 0;
    utsname system{};
    // Scanning stops at the first part that does not fit: "5.15.0-91" gives 5, 15 and 0. Numbers
    // not read stay 0, as they all do when uname fails.
    if (uname(&system) == 0)
        std::sscanf(system.release, "%d.%d.%d", &major, &minor, &build);
    char text[256];
    std::snprintf(text, sizeof text,
                  "OS: Major: %d, Minor: %d; No Service Pack; SP Major: 0, SP Minor: 0; Build: %d", major,
                  minor, build);
    return text;
}

std::string FormatClientId(const std::string &address, int number)
{
    std::string text = address.empty() ? "192.168.255.255" : address;
    // The double colon must go before the single one: "fe80::1" becomes "fe80,1", where the other
    // order would give "fe80,,1".
    for (const char *separator : {".", "::", ":"})
        ReplaceAll(text, std::string(separator), std::string(","));
    return text + "," + std::to_string(number);
}

std::string MakeClientId()
{
    unsigned char bytes[2] = {};
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return FormatClientId(GetLocalHostAddress(), 0);
    // Two random bytes form a 16-bit number, and the mask clears its top bit, so 0xFFFF becomes
    // 32767. When no random bytes are available, the number is 0.
    return FormatClientId(GetLocalHostAddress(), ((bytes[0] << 8) | bytes[1]) & 0x7FFF);
}

int CUtils::GetMajorVersion(const std::string &version)
{
    const long value = std::strtol(version.c_str(), nullptr, 10);
    // strtol saturates at the limits of long, which can be wider than int, so the value is clamped
    // before the cast.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

std::string CUtils::GetMajorVersionString(const std::string &version)
{
    return version.substr(0, version.find('.'));
}

std::string CUtils::TrimVersion(const std::string &version)
{
    std::size_t at = std::string::npos;
    for (int dot = 0; dot < 3; ++dot) {
        at = version.find('.', at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos)
            return version;
    }
    return version.substr(0, at);
}

bool CUtils::ValidateEmailAddress(std::string &text)
{
    const std::size_t at = text.find('@');
    // The count is tested first, so the position is valid in the later tests and size() - 1 is
    // never reached for an empty text. Unlike the free function of the same name, this one asks
    // for no dot.
    if (std::count(text.begin(), text.end(), '@') == 1 && at != 0 && at != text.size() - 1)
        return true;
    text.clear();
    return false;
}

std::string CUtils::EscapeXml(const std::string &text) { return EscapeXmlText(text); }

std::u16string CUtils::EscapeXmlBstr(const std::u16string &text) { return EscapeXmlText(text); }

void CUtils::AppendEscapedXmlBstr(std::u16string &out, const std::u16string &text)
{
    if (NeedsXmlEscape(text))
        out += EscapeXmlText(text);
    else
        out += text;
}

std::string CUtils::ServerTimeToLocalTime(const std::string &text)
{
    if (text.size() != 24 && text.size() != 29)
        return text;
    std::time_t utc = 0;
    if (!ParseUtcFields(text, utc))
        return text;
    if (text.size() == 29) {
        // In the 29-character form the sign is at 23, the hours at 24, the colon at 26 and the
        // minutes at 27.
        const int hours = DigitsAt(text, 24, 2), minutes = DigitsAt(text, 27, 2);
        if ((text[23] != '+' && text[23] != '-') || text[26] != ':' || hours < 0 || minutes < 0)
            return text;
        const std::time_t offset = hours * 3600 + minutes * 60;
        // A time with "+" is ahead of UTC, so its offset is subtracted: 12:00 at +02:00 is 10:00
        // UTC.
        utc += text[23] == '+' ? -offset : offset;
    }
    ::tzset(); // the current rules, also after TZ has changed
    std::tm local{};
    if (localtime_r(&utc, &local) == nullptr)
        return text;
    // The UTC text's last five characters (".000Z") stay, although the time is now local.
    return FormatTime(local) + (text.size() == 24 ? text.substr(19) : ".000Z");
}
