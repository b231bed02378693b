/*
 * Checks the CString text class: conversion to and from std::string, printf-style formatting,
 * comparison, slicing, searching, replacing, trimming and case changes. Most tests build a short
 * text, call one operation and compare the result or the returned count. The slicing rules are a
 * parameterized table, where each row carries its own function. Lengths count bytes, and positions
 * outside the text are clamped, reported as -1 or answered with an exception, depending on the
 * operation.
 */
#include "platform/win/String.h"

#include <gtest/gtest.h>

#include <string>

TEST(CStringTest, ConvertsToAndFromStdString)
{
    const std::string source = "abc";
    CString text = source;
    const std::string &back = text;
    std::string copy = text;
    EXPECT_EQ(back, "abc");
    EXPECT_EQ(copy, "abc");
    EXPECT_EQ(std::string(CString(nullptr)), "");
    EXPECT_STREQ(CString("x").GetString(), "x");
    EXPECT_EQ(CString("abcdef", 3).GetLength(), 3);
    EXPECT_EQ(CString('-', 3), "---");
}

TEST(CStringTest, FormatsPrintfStyleEvenFromItsOwnText)
{
    CString text;
    text.Format("%s=%d%%", "rate", 50);
    EXPECT_EQ(text, "rate=50%");
    // The argument points into the very text being replaced, so the result has to be complete
    // before the old characters are overwritten.
    text.Format("[%s]", text.GetString());
    EXPECT_EQ(text, "[rate=50%]");
    // Width 5 with zero padding and one decimal turns 2.5 into 002.5.
    text.AppendFormat(" %05.1f", 2.5);
    EXPECT_EQ(text, "[rate=50%] 002.5");
    text.Format("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(text.GetLength(), 5000) << "no fixed buffer";
}

TEST(CStringTest, ComparesExactlyOrWithoutCase)
{
    const CString text = "Dial";
    EXPECT_TRUE(text == "Dial");
    EXPECT_TRUE("Dial" == text);
    EXPECT_TRUE(text != "dial");
    EXPECT_TRUE(text == std::string("Dial"));
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_EQ(text.CompareNoCase("DIAL"), 0);
    // The first four letters are equal without case, so the shorter text sorts first.
    EXPECT_LT(text.CompareNoCase("dialx"), 0);
    EXPECT_GT(text.Compare("Dia"), 0);
    EXPECT_GT(text.Compare(nullptr), 0) << "null compares as the empty text";
}

// The lambdas in the table capture nothing, which lets them convert to this plain function
// pointer. The name also becomes the test's name, so it must be unique and hold only letters,
// digits or underscores.
struct SliceCase {
    const char *name;
    CString (*slice)(const CString &);
    const char *expected;
};

class CStringSliceTest : public ::testing::TestWithParam<SliceCase> {};

TEST_P(CStringSliceTest, ClampsPositionsAndCounts)
{
    EXPECT_EQ(GetParam().slice(CString("abcdef")), GetParam().expected);
}

// Positions and counts are clamped separately: Mid(-2, 2) starts at 0 and still takes two
// characters, giving ab, and Mid(3, 99) stops at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, CStringSliceTest,
    ::testing::Values(SliceCase{"Mid", [](const CString &s) { return s.Mid(2, 3); }, "cde"},
                      SliceCase{"MidToEnd", [](const CString &s) { return s.Mid(4); }, "ef"},
                      SliceCase{"MidPastEnd", [](const CString &s) { return s.Mid(9, 2); }, ""},
                      SliceCase{"MidCountTooLong", [](const CString &s) { return s.Mid(3, 99); }, "def"},
                      SliceCase{"MidNegative", [](const CString &s) { return s.Mid(-2, 2); }, "ab"},
                      SliceCase{"LeftTooLong", [](const CString &s) { return s.Left(10); }, "abcdef"},
                      SliceCase{"LeftNegative", [](const CString &s) { return s.Left(-1); }, ""},
                      SliceCase{"Right", [](const CString &s) { return s.Right(2); }, "ef"},
                      SliceCase{"RightTooLong", [](const CString &s) { return s.Right(7); }, "abcdef"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CStringTest, FindsFromAStartAndFromTheEnd)
{
    const CString text = "a.b.c";
    EXPECT_EQ(text.Find('.'), 1);
    // The start position narrows the search but not the result, which still counts from the
    // beginning of the text.
    EXPECT_EQ(text.Find('.', 2), 3);
    EXPECT_EQ(text.Find("b.c"), 2);
    EXPECT_EQ(text.Find("x"), -1);
    // A start behind the end or before the beginning finds nothing, and is not clamped as in the
    // slices.
    EXPECT_EQ(text.Find('.', 9), -1);
    EXPECT_EQ(text.Find('.', -1), -1);
    EXPECT_EQ(text.ReverseFind('.'), 3);
    EXPECT_EQ(text.ReverseFind('x'), -1);
}

TEST(CStringTest, ReplacesEveryOccurrenceWithoutOverlap)
{
    CString text = "%20a%20%20b";
    EXPECT_EQ(text.Replace("%20", " "), 3);
    EXPECT_EQ(text, " a  b");
    CString repeated = "aaaa";
    // The pairs at 0 and 2 are replaced and the result is not scanned again; otherwise the new aa
    // would shrink once more.
    EXPECT_EQ(repeated.Replace("aa", "a"), 2);
    EXPECT_EQ(repeated, "aa");
    // An empty search text matches nothing, leaving the string as it was.
    EXPECT_EQ(repeated.Replace("", "x"), 0);
    EXPECT_EQ(repeated.Replace('a', 'b'), 2);
    EXPECT_EQ(repeated, "bb");
}

TEST(CStringTest, TrimsWhiteSpaceOrGivenCharacters)
{
    EXPECT_EQ(CString(" \t a b \r\n").Trim(), "a b");
    EXPECT_EQ(CString("  x ").TrimLeft(), "x ");
    EXPECT_EQ(CString("  x ").TrimRight(), "  x");
    EXPECT_EQ(CString("--x-").Trim('-'), "x");
    // The argument is a set of characters, each trimmed from either end, not a text to match as a
    // whole.
    EXPECT_EQ(CString("(1)").Trim("()"), "1");
    EXPECT_EQ(CString("   ").Trim(), "");
}

TEST(CStringTest, ChangesCaseOfAsciiLettersOnly)
{
    // The bytes of ü and ß lie outside ASCII and pass through unchanged, so the UTF-8 text stays
    // valid.
    EXPECT_EQ(CString("Grüße 1a").MakeUpper(), "GRüßE 1A");
    EXPECT_EQ(CString("ÄBC").MakeLower(), "Äbc");
}

TEST(CStringTest, Concatenates)
{
    CString text = "a";
    text += "b";
    text += 'c';
    text += CString("d");
    // The operator builds a new string; text still holds abcd for the checks that follow.
    EXPECT_EQ(text + "e" + 'f', "abcdef");
    EXPECT_EQ("<" + text, "<abcd");
    EXPECT_EQ(text[1], 'b');
    // Index 9 lies beyond the four characters and is answered with an exception.
    EXPECT_THROW(text.GetAt(9), std::out_of_range);
}
