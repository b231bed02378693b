/*
 * Runs the text, phone number, time, locale and host helpers against tables of inputs and expected
 * results. Most tests loop over an array of rows and add the row's data to the failure message,
 * since one assertion serves many cases. Helpers that depend on the process environment are called
 * while ScopedEnvironment objects hold the wanted variables, which are put back after each row.
 * Where the result depends on the machine, the tests accept a set of values or a pattern instead
 * of one fixed text.
 */
#include "core/Utils.h"
#include "core/LocalHostAddress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <regex>
#include <string>

namespace {

// Sets an environment variable for one scope and restores the earlier value.
class ScopedEnvironment {
public:
    // A null value removes the variable for the scope, which differs from setting it to an empty
    // string. The change applies to the whole process, so no other thread should read or write the
    // environment meanwhile.
    ScopedEnvironment(const char *name, const char *value) : m_name(name)
    {
        // The old value is copied before the change, because the text that getenv points to may be
        // overwritten or released by setenv or unsetenv.
        if (const char *previous = std::getenv(name))
            m_previous = previous;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
        ::tzset();
    }
    // Puts back the saved value, or removes the variable if it did not exist before. The second
    // tzset is needed because the C library keeps the time zone it worked out from TZ; without it,
    // later conversions could still use the zone of this scope.
    ~ScopedEnvironment()
    {
        if (m_previous)
            ::setenv(m_name, m_previous->c_str(), 1);
        else
            ::unsetenv(m_name);
        ::tzset();
    }
    // A copy would restore the variable a second time, possibly after a later scope had changed
    // it.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char *m_name;
    // Empty when the variable was not set, which keeps that case apart from one that was set to an
    // empty text.
    std::optional<std::string> m_previous;
};

// Joins the verdict and the text left after the check in one string. The text is a by-value copy
// that the check can change, and the verdict is stored first so that the text is read after the
// call. A rejected address is expected to come back emptied, so "john@" gives "false:".
std::string EmailCheck(std::string text)
{
    const bool valid = CUtils::ValidateEmailAddress(text);
    return (valid ? "true:" : "false:") + text;
}

} // namespace

TEST(UtilsTest, EdgeCaseTable)
{
    using Function = std::function<std::string(const std::string &)>;
    // Brings helpers with different signatures into one string-to-string form so that they can
    // share a table. Lambdas wrap those that need a further argument or return something other
    // than text; the major version 17, for example, is compared as "17".
    const Function strip = StripPhoneNumber, extension = StripPhoneExtension, filter = FilterPhoneNumber,
                   email = [](const std::string &t) { return ValidateEmailAddress(t); },
                   escape = CUtils::EscapeXml, trimVersion = CUtils::TrimVersion,
                   majorString = CUtils::GetMajorVersionString,
                   major = [](const std::string &t) { return std::to_string(CUtils::GetMajorVersion(t)); },
                   trim = TrimString, trimChars = [](const std::string &t) { return TrimChars(t, "-*"); },
                   spaces = RemoveSpaces, digits = KeepDigits,
                   toBool = [](const std::string &t) { return BoolToString(StringToBool(t)); };
    const struct {
        const char *name;
        // Refers to one of the wrappers above, which live until the end of the test and so outlast
        // the table.
        const Function &function;
        std::string input;
        std::string expected;
    } cases[] = {
        {"strip: plus, blanks, parentheses, hyphens", strip, "+1 (555) 123-45 67", "+15551234567"},
        {"strip: every separator incl. backslash and tab", strip, "(1/2\\3.4,5-6_7:8 9)\t0", "1234567890"},
        {"strip: address loses only parentheses and blanks", strip, "(j.doe-x_1@host.com) ",
         "j.doe-x_1@host.com"},
        {"strip: a plus only inside stays as it is", strip, "12+34", "12+34"},
        {"strip: nothing left", strip, "+()- ", "+"},
        {"strip: empty", strip, "", ""},
        {"extension: one x", extension, "555x22", "555"},
        {"extension: upper-case X then strip", extension, "(555) 1X9", "5551"},
        {"extension: two letters", extension, "555x22X3", ""},
        {"extension: none", extension, "555-1", "5551"},
        {"extension: empty", extension, "", ""},
        {"filter: star kept in front", filter, "*7(55)", "*755"},
        {"filter: plus kept, hyphen is dialable", filter, "+1 555-12a", "+1555-12"},
        {"filter: star inside is dropped", filter, "12*3", "123"},
        {"filter: address keeps the e-mail set", filter, "a b(c)@d.e", "abc@d.e"},
        {"email: two at signs", email, "a@b@c.de", ""},
        {"email: starts with the at sign", email, "@host.com", ""},
        {"email: no full stop after the at sign", email, "john.doe@host", ""},
        {"email: five characters returned unchanged", email, "a@b.c", "a@b.c"},
        {"email: four characters", email, "@b.c", ""},
        {"email: four characters with the at sign inside", email, "a@.c", ""},
        {"email: no at sign, full stop, stripped", email, "john doe.com", "johndoe.com"},
        {"email: characters outside the set removed", email, "jö hn@host.com", "jhn@host.com"},
        {"escape: nbsp removed, tags escaped", escape, "a&nbsp;<b>", "a&lt;b&gt;"},
        {"escape: ampersand", escape, "R&D", "R&amp;D"},
        {"escape: quotes stay", escape, "\"it's\"", "\"it's\""},
        {"escape: nbsp removed before escaping", escape, "&nb&nbsp;sp;", "&amp;nbsp;"},
        {"version: trimmed at the third full stop", trimVersion, "20.0.29.5", "20.0.29"},
        {"version: fewer than three full stops", trimVersion, "20.0.29", "20.0.29"},
        {"version: major string", majorString, "14.0sp1", "14"},
        {"version: major string without full stop", majorString, "14", "14"},
        {"version: major number with blanks and sign", major, "  +17.2", "17"},
        {"version: major number missing", major, "sp.1", "0"},
        {"version: major number overflowing", major, "99999999999.0", "2147483647"},
        {"trim: white space", trim, " \t\r\nab c\v\f ", "ab c"},
        {"trim: all white space", trim, " \t ", ""},
        {"trim: set", trimChars, "*-ab-c*-", "ab-c"},
        {"trim: set takes everything", trimChars, "*--*", ""},
        {"spaces: only blanks removed", spaces, " a\tb c ", "a\tbc"},
        {"digits", digits, "+1 (2)-3x4", "1234"},
        {"bool: TRUE", toBool, "TRUE", "true"},
        {"bool: true", toBool, "true", "true"},
        {"bool: True is false", toBool, "True", "false"},
        {"bool: 1 is false", toBool, "1", "false"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.function(c.input), c.expected) << c.name << " (input \"" << c.input << "\")";

    // These go through the CUtils check, which also reports a verdict. It accepts "a@b" with no
    // full stop after the at sign, while the function behind the email rows above turns
    // "john.doe@host" into an empty text.
    EXPECT_EQ(EmailCheck("john@"), "false:") << "ends in its only at sign";
    EXPECT_EQ(EmailCheck("@john"), "false:");
    EXPECT_EQ(EmailCheck("a@b@c"), "false:");
    EXPECT_EQ(EmailCheck("a@b"), "true:a@b");
    EXPECT_EQ(CUtils::EscapeXmlBstr(u"R&D <é>&nbsp;"), u"R&amp;D &lt;é&gt;");
    for (const std::u16string text : {u"R&D <é>&nbsp;", u"plain&nbsp;", u""}) {
        // Starts with content already in place, so that an append which overwrote the buffer would
        // fail. The empty text must leave "<a>" as it is.
        std::u16string out = u"<a>";
        CUtils::AppendEscapedXmlBstr(out, text);
        EXPECT_EQ(out, u"<a>" + CUtils::EscapeXmlBstr(text));
    }
}

TEST(UtilsTest, MatchNumberSuffix)
{
    const struct {
        const char *number;
        const char *other;
        // How many characters, counted from the end, must agree. The first number is cleaned
        // before the comparison: "+1 555 123 4567" becomes the 12 characters "+15551234567", so
        // asking for 13 fails. With n = 4, "555-1234" ends in "1234" and does not match "5551299",
        // which ends in "1299". Zero matches even two empty texts.
        unsigned n;
        bool expected;
    } cases[] = {
        {"+1 555 123 4567", "15551234567", 11, true},
        {"+1 555 123 4567", "5551234567", 7, true},
        {"+1 555 123 4567", "+15551234567", 12, true}, // the "+" counts as a character
        {"+1 555 123 4567", "15551234567", 13, false},
        {"555-1234", "5551299", 4, false},
        {"555-1234", "1234", 4, true},
        {"", "", 0, true},
        {"123", "", 0, true},
        {"12", "12", 3, false},
        {"555 1234", "555 1234", 7, false}, // the other number is not cleaned
    };
    for (const auto &c : cases)
        EXPECT_EQ(MatchNumberSuffix(c.number, c.other, c.n), c.expected)
            << c.number << " / " << c.other << " / " << c.n;
}

TEST(UtilsTest, ServerTimeToLocalTimeUnderFixedZones)
{
    const struct {
        // POSIX zone text, where the sign counts hours west of UTC, so "XXX-1" lies one hour east.
        // Spelling out the daylight saving rules keeps the rows independent of the zone database
        // of the machine.
        const char *tz;
        const char *input;
        // The input's offset is taken off first and the local zone added after: 10:20:30+02:00 is
        // 08:20:30 UTC, which gives 09:20:30 under "XXX-1". The result ends in "Z" although it is
        // local time. Input that does not fit the form or names an impossible date or hour comes
        // back unchanged.
        const char *expected;
    } cases[] = {
        {"XXX-1", "2024-01-15T10:20:30.000Z", "2024-01-15T11:20:30.000Z"}, // one hour east of UTC
        {"UTC0", "2024-01-15T10:20:30.000+02:00", "2024-01-15T08:20:30.000Z"},
        {"UTC0", "2024-01-15T10:20:30.000-05:30", "2024-01-15T15:50:30.000Z"},
        {"XXX-1", "2024-01-15T10:20:30.000+02:00", "2024-01-15T09:20:30.000Z"},
        {"XXX-1", "2024-12-31T23:30:00.000Z", "2025-01-01T00:30:00.000Z"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-01-01T10:00:00.000Z", "2024-01-01T11:00:00.000Z"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-07-01T10:00:00.000Z", "2024-07-01T12:00:00.000Z"},
        {"EST5EDT,M3.2.0,M11.1.0", "2024-03-01T02:00:00.000Z", "2024-02-29T21:00:00.000Z"},
        {"UTC0", "2024-01-15T10:20:30.123Z", "2024-01-15T10:20:30.123Z"}, // the last five characters stay
        {"XXX-1", "2024-01-15T10:20:30Z", "2024-01-15T10:20:30Z"},        // 20 characters: unchanged
        {"XXX-1", "", ""},
        {"XXX-1", "2024-02-30T10:20:30.000Z", "2024-02-30T10:20:30.000Z"}, // no such day
        {"XXX-1", "2024-01-15T25:20:30.000Z", "2024-01-15T25:20:30.000Z"},
        {"XXX-1", "2024-01-15 10:20:30.000Z", "2024-01-15 10:20:30.000Z"},
        {"XXX-1", "20x4-01-15T10:20:30.000Z", "20x4-01-15T10:20:30.000Z"},
        {"XXX-1", "2024-01-15T10:20:30.000*02:00", "2024-01-15T10:20:30.000*02:00"},
        {"XXX-1", "2024-01-15T10:20:30.000+0x:00", "2024-01-15T10:20:30.000+0x:00"},
    };
    for (const auto &c : cases) {
        // Created inside the loop, so the earlier zone is back before the next row sets its own.
        ScopedEnvironment tz("TZ", c.tz);
        EXPECT_EQ(CUtils::ServerTimeToLocalTime(c.input), c.expected) << c.tz << ": " << c.input;
    }
}

TEST(UtilsTest, SystemLanguageAndCountryFollowTheLocaleVariables)
{
    // LC_ALL wins over LC_MESSAGES, which wins over LANG. A null entry stands for an unset
    // variable. "C", "POSIX", a missing locale and a name with path characters all give "en" and
    // "US", while a plain "it" keeps its language and has an empty country.
    const struct {
        const char *lcAll;
        const char *lcMessages;
        const char *lang;
        const char *language;
        const char *country;
    } cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", "fr", "FR"},
        {"de_AT@euro", nullptr, "fr_FR", "de", "AT"},
        {nullptr, "pt_BR.utf8", "fr_FR", "pt", "BR"},
        {nullptr, nullptr, "it", "it", ""},
        {nullptr, nullptr, "C.UTF-8", "en", "US"},
        {nullptr, nullptr, nullptr, "en", "US"},
        {"", nullptr, "POSIX", "en", "US"},
        {nullptr, nullptr, "../../x_y", "en", "US"},
    };
    for (const auto &c : cases) {
        // All three variables are set or removed in each row, so the locale of whoever runs the
        // tests cannot leak into the result.
        ScopedEnvironment all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
        EXPECT_EQ(GetSystemLanguageName(), c.language) << (c.lang ? c.lang : "(none)");
        EXPECT_EQ(GetSystemCountryName(), c.country) << (c.lang ? c.lang : "(none)");
    }
}

TEST(UtilsTest, ClientIdFormat)
{
    // Full stops and colons turn into commas, and a run of them yields a single comma, so "::1"
    // with 9 becomes ",1,9". An empty address is replaced by 192.168.255.255.
    EXPECT_EQ(FormatClientId("10.1.2.3", 12345), "10,1,2,3,12345");
    EXPECT_EQ(FormatClientId("", 7), "192,168,255,255,7");
    EXPECT_EQ(FormatClientId("fe80::1:2", 0), "fe80,1,2,0");
    EXPECT_EQ(FormatClientId("::1", 9), ",1,9");
}

TEST(UtilsTest, HostAddressText)
{
    // The system's resolver decides whether this name gives the IPv4 or the IPv6 loopback address,
    // so both are accepted.
    const std::string local = GetHostAddressText("localhost");
    EXPECT_TRUE(local == "127.0.0.1" || local == "::1") << local;
    EXPECT_EQ(GetHostAddressText("::1"), "::1");
    EXPECT_EQ(GetHostAddressText("10.20.30.40"), "10.20.30.40");
    EXPECT_EQ(GetHostAddressText(""), "");
}

TEST(UtilsTest, OsDescriptionHasTheLogForm)
{
    // regex_match has to cover the whole text, so extra words at either end fail; the numbers
    // differ between machines and only their form is checked.
    EXPECT_TRUE(std::regex_match(
        GetOSDescription(),
        std::regex(R"(OS: Major: \d+, Minor: \d+; No Service Pack; SP Major: 0, SP Minor: 0; Build: \d+)")))
        << GetOSDescription();
}

TEST(UtilsTest, FindTextLooksFromItsStartOnly)
{
    // The first closing tag starts at 3, after "<a>", and is 18 characters long. The line break at
    // 21 and "<b>" at 22 to 24 put the second one at 25.
    const std::string text = "<a></QuorvelDocument>\n<b></QuorvelDocument>";
    const struct {
        std::string_view needle;
        std::size_t from;
        std::size_t expected;
    } cases[] = {
        {"</QuorvelDocument>", 0, 3},
        {"</QuorvelDocument>", 3, 3},
        {"</QuorvelDocument>", 4, 25}, // one that begins before `from` does not count
        {"</QuorvelDocument>", 26, std::string::npos},
        {"</c:QuorvelDocument>", 0, std::string::npos},
        {"<b>", text.size(), std::string::npos},
        {"<b>", text.size() + 1, std::string::npos}, // beyond the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindText(text, c.needle, c.from), c.expected) << c.needle << " from " << c.from;
    EXPECT_EQ(FindText("", "x"), std::string::npos);
}
