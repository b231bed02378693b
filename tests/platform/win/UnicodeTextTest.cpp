/*
 * Checks two operations on UTF-16 text: cutting it to a limit counted in units without splitting
 * what a reader sees as one character, and bringing it to Unicode's composed form. Both tests walk
 * a table of named cases built partly from the shared sample characters, and the name of the case
 * is reported with a failure.
 */
#include "platform/win/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::u16string kGrin = u"\U0001F600";                   // one character, two units
const std::u16string kFlag = u"\U0001F1EB\U0001F1F7";         // two regional indicators, one flag
const std::u16string kFamily = u"\U0001F469\u200D\U0001F467"; // woman, joiner, girl: one emoji
const std::u16string kAccented = u"e\u0302\u0303";            // e with circumflex and tilde

TEST(UnicodeTextTest, ACutEndsBetweenTwoCharactersAsAReaderSeesThem)
{
    // The accented letter takes three units, so "ab" plus that letter needs five and a limit of
    // four falls back to "ab". When the very first character exceeds the limit there is no earlier
    // boundary to return to, and the cut goes inside it: a limit of three keeps the woman's two
    // units and the joiner.
    const struct {
        const char *name;
        std::u16string text;
        std::size_t limit;
        std::u16string cut;
    } cases[] = {
        {"within the limit", u"abc", 3, u"abc"},
        {"plain letters", u"abcdef", 4, u"abcd"},
        {"a surrogate pair across the limit", u"abc" + kGrin, 4, u"abc"},
        {"a surrogate pair up to the limit", u"ab" + kGrin + u"c", 4, u"ab" + kGrin},
        {"a letter whose accents cross the limit", u"ab" + kAccented, 4, u"ab"},
        {"a letter with all its accents", u"ab" + kAccented + u"c", 5, u"ab" + kAccented},
        {"a flag across the limit", u"ab" + kFlag, 5, u"ab"},
        {"a joined emoji across the limit", u"a" + kFamily + u"b", 5, u"a"},
        {"one character longer than the limit", u"e" + std::u16string(30, u'\u0301'), 5,
         u"e" + std::u16string(4, u'\u0301')},
        {"an emoji longer than the limit", kFamily, 3, u"\U0001F469\u200D"},
        {"a limit of nothing", u"abc", 0, u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CutAtCharacterBoundary(c.text, c.limit), c.cut) << c.name;
}

TEST(UnicodeTextTest, TheComposedFormWritesEachAccentedLetterAsOneCharacterWhereUnicodeHasOne)
{
    // Composing can lengthen text: U+0958 is excluded from composition and becomes two units, so a
    // result buffer cannot be sized from the input. An unpaired surrogate passes through unchanged
    // and counts as composed.
    const struct {
        const char *name;
        std::u16string text;
        std::u16string composed;
    } cases[] = {
        {"letters without accents", u"Nguyen", u"Nguyen"},
        {"decomposed", u"Nguy" + kAccented + u"n", u"Nguy\u1EC5n"},
        {"composed already", u"Nguy\u1EC5n", u"Nguy\u1EC5n"},
        {"Hangul jamo", u"\u1100\u1161", u"\uAC00"},
        {"a sign that has its own letter", u"\u212B", u"\u00C5"},
        {"a letter Unicode keeps apart, which takes more units", u"\u0958", u"\u0915\u093C"},
        {"an unpaired surrogate", u"a\xD800z", u"a\xD800z"},
        {"nothing", u"", u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComposedForm(c.text), c.composed);
        // Text is in composed form exactly when composing leaves it as it was, so the table needs
        // no separate column for this answer.
        EXPECT_EQ(IsComposedForm(c.text), c.text == c.composed);
        // The result must itself be recognised as composed, or callers that test before converting
        // would convert again.
        EXPECT_TRUE(IsComposedForm(c.composed));
    }
}

} // namespace
