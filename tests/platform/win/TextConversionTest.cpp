/*
 * Checks conversions between UTF-8, UTF-16, Latin-1 and named code pages, together with
 * percent-encoding. The decoding and code page checks are driven by tables in which each row
 * becomes a test named after it, and one decoding table serves both the function that returns a
 * new string and the one that appends. Ill-formed or unmappable input is expected to turn into
 * U+FFFD in Unicode output and into ? in single-byte output. Code page calls that are told to fail
 * give nullopt instead, as does percent-decoding of malformed text.
 */
#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
    // Becomes the suffix of the gtest name, so it must be unique in its table and hold only
    // letters, digits or underscores.
    const char *name;
    std::string utf8;
    std::u16string utf16;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Utf8Case. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Utf8Case &c, std::ostream *out) { *out << c.name; }

template <class String> String Repeated(const String &piece, int times)
{
    String text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

class Utf8DecodeTest : public ::testing::TestWithParam<Utf8Case> {};

} // namespace

TEST_P(Utf8DecodeTest, DecodesOrReplacesEachIllFormedPart)
{
    EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

TEST_P(Utf8DecodeTest, AppendingGivesTheSameUnitsAfterTheTextAlreadyThere)
{
    // Starting from text that is not empty shows an append that overwrites what is there or
    // miscounts its offset.
    std::u16string text = u"<x>";
    AppendUtf8AsUtf16(text, GetParam().utf8);
    EXPECT_EQ(text, u"<x>" + GetParam().utf16);
}

// One U+FFFD stands for the longest start of a valid sequence. E4 B8 could still become a
// character, so the pair gives one replacement. C0 can start nothing, ED may not be followed by
// A0, nor F4 by 90, so in those rows each byte is replaced by itself. Literals are split before a
// "b" because a hex escape would take it as another digit. The long row holds 200 times 5 bytes,
// which become 600 units.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8DecodeTest,
    ::testing::Values(Utf8Case{"Ascii", "Dial 42", u"Dial 42"},
                      Utf8Case{"TwoThreeFourBytes", "é中\xF0\x9F\x93\x9E", u"é中\U0001F4DE"},
                      Utf8Case{"StrayContinuation",
                               "a\x80"
                               "b",
                               u"a\uFFFDb"},
                      Utf8Case{"TruncatedAtEndIsOneReplacement", "a\xE4\xB8", u"a\uFFFD"},
                      Utf8Case{"TruncatedBeforeAscii", "\xE4\xB8x", u"\uFFFDx"},
                      Utf8Case{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"Latin1BytesAreNotUtf8", "caf\xE9", u"caf\uFFFD"},
                      // Longer than the conversion's pieces, with surrogate pairs at every offset.
                      Utf8Case{"LongTextOfPairs", Repeated<std::string>("a\xF0\x9F\x93\x9E", 200),
                               Repeated<std::u16string>(u"a\U0001F4DE", 200)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextConversionTest, Utf16ToUtf8RoundTripsAndReplacesLoneSurrogates)
{
    const std::u16string text = u"Grüße 中 \U0001F4DE";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    // The lone surrogate becomes the three bytes of U+FFFD, never a three-byte encoding of the
    // surrogate itself.
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800"
                          u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
    // Text that already contains U+FFFD is valid, so validity cannot be judged by looking for that
    // character in a decoded copy.
    EXPECT_TRUE(IsValidUtf8("é\xEF\xBF\xBD"));
    EXPECT_FALSE(IsValidUtf8("\xE9"));
}

TEST(TextConversionTest, ReplacingUnpairedSurrogatesInPlaceGivesWhatARoundTripGives)
{
    const std::u16string cases[] = {
        u"Grüße 中 \U0001F4DE",
        std::u16string{u'a', u'\xD800', u'b'},
        std::u16string(1, u'\xDC00'),
        std::u16string(1, u'\xD83D'),             // a high one at the end
        std::u16string(u"\xDC00\xD800", 2),       // the wrong order
        std::u16string(u"\xD83D\xD83D\xDCDE", 3), // a lone one before a pair
        u"",
    };
    for (const std::u16string &text : cases) {
        std::u16string replaced = text;
        // Working in place is possible because a surrogate and U+FFFD both take one unit, so the
        // length stays the same. The last case calls this with a size of zero.
        ReplaceUnpairedSurrogates(replaced.data(), replaced.size());
        EXPECT_EQ(replaced, Utf8ToUtf16(Utf16ToUtf8(text)));
    }
}

TEST(TextConversionTest, Latin1MapsBytesToTheSameCharacters)
{
    EXPECT_EQ(Latin1ToUtf16("caf\xE9\xFF"), u"café\u00FF");
    EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "café");
    EXPECT_EQ(Utf8ToLatin1("café"), "caf\xE9");
    // The euro sign is U+20AC and lies outside Latin-1, so it is lost here although windows-1252
    // has a byte for it. The last character is two units but gives one ?, which makes three in
    // all.
    EXPECT_EQ(Utf16ToLatin1(u"a€中\U0001F4DE"), "a???") << "one ? per character, not per unit";
}

struct CodePageCase {
    const char *name;
    const char *codePage;
    std::string utf8;
    std::string encoded;
};

void PrintTo(const CodePageCase &c, std::ostream *out) { *out << c.name; }

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, ConvertsBothWays)
{
    const CodePageCase &c = GetParam();
    // Failing on unmappable input in both directions keeps a replaced character from passing as a
    // conversion.
    EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage, EUnmappable::Fail), c.encoded);
    EXPECT_EQ(CodePageToUtf8(c.encoded, c.codePage, EUnmappable::Fail), c.utf8);
}

// The euro sign at 80 tells windows-1252 from Latin-1, gb2312 covers two-byte characters mixed
// with ASCII, and the Hebrew bytes stand in reading order, not display order.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageTest,
    ::testing::Values(CodePageCase{"Windows1252", "windows-1252", "€ café", "\x80 caf\xE9"},
                      CodePageCase{"Gb2312", "gb2312", "中文a",
                                   "\xD6\xD0\xCE\xC4"
                                   "a"},
                      CodePageCase{"Windows1255", "windows-1255", "שלום", "\xF9\xEC\xE5\xED"},
                      CodePageCase{"Latin1", "ISO-8859-1", "é", "\xE9"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextConversionTest, UnmappableCharactersAreReplacedOrFailTheConversion)
{
    EXPECT_EQ(Utf8ToCodePage("a中b€", "windows-1252"), "a?b\x80");
    EXPECT_EQ(Utf8ToCodePage("a中b", "windows-1252", EUnmappable::Fail), std::nullopt);
    // E9 opens a three-byte sequence that "b" cannot continue, so E9 alone is replaced and the "b"
    // is kept.
    EXPECT_EQ(Utf8ToCodePage("a\xE9"
                             "b",
                             "windows-1252"),
              "a?b")
        << "ill-formed UTF-8 input";
    EXPECT_EQ(Utf8ToCodePage("a\xE9"
                             "b",
                             "windows-1252", EUnmappable::Fail),
              std::nullopt);
}

TEST(TextConversionTest, UnmappableCharactersCanBecomeCharacterReferences)
{
    // References are decimal and count whole characters: U+4E2D is 20013, and the surrogate pair
    // of U+1F600 gives the single number 128512. The euro sign keeps its byte because this page
    // can hold it.
    EXPECT_EQ(Utf8ToCodePage("a中b€😀", "windows-1252", EUnmappable::CharacterReference),
              "a&#20013;b\x80&#128512;");
    EXPECT_EQ(Utf8ToCodePage("中€", "gb2312", EUnmappable::CharacterReference), "\xD6\xD0&#8364;");
}

TEST(TextConversionTest, InvalidCodePageBytesAreReplacedOrFailTheConversion)
{
    // 0x81 is undefined in windows-1252; 0xD6 alone is half a gb2312 character.
    EXPECT_EQ(CodePageToUtf8("a\x81"
                             "b",
                             "windows-1252"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(CodePageToUtf8("a\x81", "windows-1252", EUnmappable::Fail), std::nullopt);
    EXPECT_EQ(CodePageToUtf8("a\xD6", "gb2312"), "a\xEF\xBF\xBD");
}

TEST(TextConversionTest, UnknownCodePageFails)
{
    // Even plain ASCII fails under an unknown page, and does so without asking for
    // EUnmappable::Fail.
    EXPECT_EQ(Utf8ToCodePage("a", "no-such-page"), std::nullopt);
    EXPECT_EQ(CodePageToUtf8("a", "no-such-page"), std::nullopt);
    // Empty text under a known page gives an empty string, which callers can tell from the nullopt
    // of a failure.
    EXPECT_EQ(Utf8ToCodePage("", "WINDOWS-1252"), "") << "names are case-insensitive";
}

TEST(TextConversionTest, PercentEncodingKeepsTheUnreservedAndWhatTheCallerKeeps)
{
    // Encoding works on bytes and writes upper-case digits, so the two UTF-8 bytes of one letter
    // become %C3%A9.
    EXPECT_EQ(PercentEncoded("Az09-._~ /#%?\xC3\xA9"), "Az09-._~%20%2F%23%25%3F%C3%A9");
    EXPECT_EQ(PercentEncoded("/a b/c", "/"), "/a%20b/c");
    // The explicit length carries the NUL into the string; a bare literal would end at "a".
    EXPECT_EQ(PercentEncoded(std::string("a\0b", 3)), "a%00b");
    // Decoding takes hex digits in either case, as %2f shows.
    EXPECT_EQ(PercentDecoded("a%20b%2fc%C3%A9"), "a b/c\xC3\xA9");
    EXPECT_EQ(PercentDecoded("100%25"), "100%");
    // In "%%20" the first sign is followed by "%2", which is no hex number, so the whole text is
    // refused although a valid escape follows.
    for (const char *malformed : {"%", "%2", "a%g0", "%%20"})
        EXPECT_EQ(PercentDecoded(malformed), std::nullopt) << malformed;
}
