// How script lines become steps, lines that cannot be parsed, and the quoted texts of scripts and
// printed lines.

#include "tests/hosts/firefox/FirefoxHostFixture.h"

#include "hosts/firefox/FirefoxScript.h"
#include "hosts/firefox/ScriptText.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <sstream>

namespace firefox_host_tests {
namespace {

using namespace firefox_host;
using EKind = SScriptStep::EKind;

// Parse needs no host or loaded library, so the table checks the reading of lines alone. The
// export decides the type of an argument, not the look of the word: 5551234 stays a text for
// DialNumber, while the 2 of RequestSearch becomes a number.
TEST(FirefoxScriptTest, EachCommandBecomesItsStepWithItsArgumentsRead)
{
    const struct {
        const char *line;
        EKind kind;
        const char *exported; // Call
        // A number leaves the text empty and a text leaves the number 0. Both members are
        // compared, so a value read as the wrong type fails.
        std::vector<SArgument> arguments;
        // For commands other than call. A bare "window" stands for one callback, unlike "window
        // 0", which asks for none.
        int number;
        const char *event;
        // No text and an empty text are different: without one, expect has nullopt, which a wait
        // matches with any text, while "" asks for an event whose text is empty.
        std::optional<std::u16string> text;
    } cases[] = {
        {"call DialNumber 5551234", EKind::Call, "DialNumber", {{0, u"5551234"}}, 0, "", std::nullopt},
        {"  call   RequestSearch \"ann lee\"\t2 ", EKind::Call, "RequestSearch", {{0, u"ann lee"}, {2, u""}}, 0, "",
         std::nullopt},
        {"call RemovesCallLog -1 \"\" \"a\\\"b\" \"\xC3\xA9\"", EKind::Call, "RemovesCallLog",
         {{-1, u""}, {0, u""}, {0, u"a\"b"}, {0, u"\u00e9"}}, 0, "", std::nullopt},
        {"call GetFeatureAvailability 3", EKind::Call, "GetFeatureAvailability", {{3, u""}}, 0, "", std::nullopt},
        {"call OnActionCompleteCallBack 0", EKind::Call, "OnActionCompleteCallBack", {{0, u""}}, 0, "", std::nullopt},
        {"window", EKind::Window, nullptr, {}, 1, "", std::nullopt},
        {"window 0", EKind::Window, nullptr, {}, 0, "", std::nullopt},
        {"close 16", EKind::Close, nullptr, {}, 16, "", std::nullopt},
        {"expect 2 QX_Vst_Ent_Toolbar_FF-AddCall", EKind::Expect, nullptr, {}, 2, "QX_Vst_Ent_Toolbar_FF-AddCall",
         std::nullopt},
        {"expect 1 QX_Vst_Ent_Toolbar_FF-Login \"\"", EKind::Expect, nullptr, {}, 1, "QX_Vst_Ent_Toolbar_FF-Login",
         u""},
        {"wait 0", EKind::Wait, nullptr, {}, 0, "", std::nullopt},
        {"keepalive 5000", EKind::KeepAlive, nullptr, {}, 5000, "", std::nullopt},
        {"unload", EKind::Unload, nullptr, {}, 0, "", std::nullopt},
    };
    for (const auto &c : cases) {
        // New for each line, so a step left from the line before cannot pass for this one's.
        std::optional<SScriptStep> step;
        std::string error;
        ASSERT_TRUE(CFirefoxScript::Parse(c.line, step, error)) << c.line << ": " << error;
        ASSERT_TRUE(step) << c.line;
        EXPECT_EQ(step->kind, c.kind) << c.line;
        if (c.kind == EKind::Call) {
            ASSERT_NE(step->exported, nullptr) << c.line;
            EXPECT_EQ(step->exported->name, c.exported);
            // Stops here on a different count, since the loop below indexes both lists.
            ASSERT_EQ(step->arguments.size(), c.arguments.size()) << c.line;
            for (std::size_t i = 0; i < c.arguments.size(); ++i) {
                EXPECT_EQ(step->arguments[i].number, c.arguments[i].number) << c.line;
                EXPECT_EQ(step->arguments[i].text, c.arguments[i].text) << c.line;
            }
        } else {
            EXPECT_EQ(step->number, c.number) << c.line;
            EXPECT_EQ(step->event, c.event) << c.line;
            EXPECT_EQ(step->text, c.text) << c.line;
        }
    }
}

TEST(FirefoxScriptTest, BlankLinesAndCommentsAreNoSteps)
{
    for (const char *line : {"", "   \t", "# a comment", "#call DialNumber 1"}) {
        std::optional<SScriptStep> step;
        std::string error;
        // Parse succeeds without giving a step, which sets these lines apart from malformed ones.
        // A comment needs no blank after its sign.
        EXPECT_TRUE(CFirefoxScript::Parse(line, step, error)) << line;
        EXPECT_FALSE(step) << line;
    }
}

TEST(FirefoxScriptTest, ALineThatCannotBeParsedEndsTheScriptBeforeAnyOfItRuns)
{
    // The rows sit just outside what is accepted: 17 where 16 is the highest, window 0 where
    // windows start at 1. 4294967296 is 2 to the power of 32 and would become 0 if it were cut to
    // 32 bits, so it must be refused.
    const struct {
        const char *line;
        const char *error;
    } cases[] = {
        {"call DialNumber 1 2", "DialNumber takes 1 argument"},
        {"call RequestSearch ann", "RequestSearch takes 2 arguments"},
        {"call LoadResString 12x", "an argument must be a number from -2147483648 to 2147483647, not \"12x\""},
        {"call LoadResString 4294967296",
         "an argument must be a number from -2147483648 to 2147483647, not \"4294967296\""},
        {"call NoSuchExport", "unknown export NoSuchExport"},
        {"call DllGetClassObject", "DllGetClassObject cannot be called from a script"},
        {"call OnActionCompleteCallBack 17", "a callback's window must be a number from 0 to 16, not \"17\""},
        {"call DialNumber \"5551234", "a quoted text is not closed"},
        {"dial 5551234", "unknown command dial"},
        {"window two", "the number of callbacks must be a number from 0 to 16, not \"two\""},
        {"close 0", "a window must be a number from 1 to 16, not \"0\""},
        {"expect 1", "expect takes 2 to 3 arguments"},
        {"wait -1", "a time in milliseconds must be a number from 0 to 2147483647, not \"-1\""},
        {"unload now", "unload takes 0 arguments"},
    };
    for (const auto &c : cases) {
        // A root and host for each line, so the journal checked below holds the calls of this
        // script only.
        testing_support::ScopedStateRoot root;
        CFirefoxScriptHost host;
        host.Load(kLibrary);
        // The bad line stands between two good ones. The first runs, because lines are carried out
        // as they are reached, and the last must not.
        std::istringstream input(std::string("call KeepSPAlive\n") + c.line + "\ncall KeepSPAlive\n");
        std::ostringstream errors;
        EXPECT_EQ(CFirefoxScript(host, testing_support::PromptMs()).Run(input, errors), CFirefoxScript::kMalformed)
            << c.line;
        EXPECT_EQ(errors.str(), std::string("line 2: ") + c.error + ": " + c.line + "\n");
        EXPECT_EQ(JournalWhats(), std::vector<std::string>{"KeepSPAlive"}) << c.line;
    }
}

TEST(FirefoxScriptTest, AQuotedTextKeepsItsBlanksAndEscapesAndPrintsOnOneLine)
{
    const std::u16string text = u"a \"b\"\\c\nd\re\tf\x01\u00e9";
    const std::string quoted = QuoteText(text);
    // Quotes, backslashes and control characters are escaped, with \x01 for one that has no short
    // form. The accented letter is printed as its two UTF-8 bytes.
    EXPECT_EQ(quoted, "\"a \\\"b\\\"\\\\c\\nd\\re\\tf\\x01\xC3\xA9\"");
    // Printed without quotes, so a missing text cannot be taken for the text "null" or for an
    // empty one.
    EXPECT_EQ(QuoteText(std::nullopt), "null");

    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(SplitWords("x \"a \\\"b\\\"\\\\c\\nd\\re\\tf\" \"\"", words, error)) << error;
    // The empty pair of quotes counts as a word; dropping it would shift the arguments after it.
    EXPECT_EQ(words, (std::vector<std::string>{"x", "a \"b\"\\c\nd\re\tf", ""}));
    // In turn: quotes that are never closed, an escape that is not known, and a letter directly
    // after the closing quote.
    for (const char *bad : {"\"open", "\"a\\q\"", "\"a\"b"})
        EXPECT_FALSE(SplitWords(bad, words, error)) << bad;
}

} // namespace
} // namespace firefox_host_tests
