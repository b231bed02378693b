/*
 * Checks a Base64 coder whose encoded text ends with an equals sign whatever the length, in a text
 * form with line breaks and a byte form without. Fixed pairs pin the encoder's output, a table
 * pins what the decoder accepts and what it leaves in its output, and a round trip joins the two.
 * Every case in the decoding table runs through both Decode and DecodeBytes, which must agree.
 */
#include "core/Base64Coding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<BYTE> Bytes(const std::string &text) { return std::vector<BYTE>(text.begin(), text.end()); }

std::string Text(const std::vector<BYTE> &bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

TEST(Base64CodingTest, EncodeEndsEveryTextWithAnEqualsSign)
{
    // Padding is the usual one for a partial group, "A" to "QQ=="; a complete group gets one more
    // sign as the end mark, "ABC" to "QUJD=", and empty input gives the mark alone.
    const std::pair<std::string, std::string> cases[] = {
        {"ABC", "QUJD="}, {"A", "QQ=="},        {"AB", "QUI="},
        {"", "="},        {"ABCD", "QUJDRA=="}, {"ABCDE", "QUJDREU="},
    };
    for (const auto &[input, expected] : cases) {
        CBase64Coding coder;
        std::string text = "stale";
        EXPECT_TRUE(coder.Encode(Bytes(input), text));
        EXPECT_EQ(text, expected) << input;
        std::vector<BYTE> bytes;
        EXPECT_TRUE(coder.EncodeBytes(Bytes(input), bytes));
        EXPECT_EQ(Text(bytes), expected) << input;
    }
}

TEST(Base64CodingTest, EncodeBreaksLinesAfter72CharactersAndEncodeBytesNever)
{
    // 54 bytes make 18 groups, 72 characters, exactly one line; the break is written even though
    // only the end mark follows.
    const std::vector<BYTE> input54(54, 0xFF);
    const std::string line(72, '/');
    CBase64Coding coder;
    std::string text;
    coder.Encode(input54, text);
    EXPECT_EQ(text, line + "\r\n=");

    const std::vector<BYTE> input108(108, 0xFF);
    coder.Encode(input108, text);
    EXPECT_EQ(text, line + "\r\n" + line + "\r\n=");

    std::vector<BYTE> bytes;
    coder.EncodeBytes(input108, bytes);
    EXPECT_EQ(Text(bytes), line + line + "=");

    // The 55th byte, 0xFF, gives '/' from its upper six bits and 'w' (48) from the lower two,
    // shifted up by four.
    const std::vector<BYTE> input55(55, 0xFF); // a partial group after the line break
    coder.Encode(input55, text);
    EXPECT_EQ(text, line + "\r\n/w==");
}

TEST(Base64CodingTest, DecodeFollowsTheEndRules)
{
    struct SCase {
        std::string text;
        bool result;
        std::string bytes;
    };
    const SCase cases[] = {
        {"QUJD=", true, "ABC"},      {"QUJD", false, "ABC"}, // used up after a complete group: the bytes stay
        {"QU JD\r\n=", true, "ABC"}, {"\tQQ==", true, "A"},  {"QUI=", true, "AB"},
        {"QQ==QUJD", true, "A"}, // the rest is not read
        {"QQ=*", true, "A"},     // nor is the rest of a padded group
        {"=junk", true, ""},         {"QU*D=", false, ""},   {"QUJ", false, ""}, // ends inside a group
        {"QUJDQ", false, ""},        {"", false, ""},
    };
    for (const auto &c : cases) {
        CBase64Coding coder;
        // Old content must go, on failure too.
        std::vector<BYTE> bytes = Bytes("stale");
        EXPECT_EQ(coder.Decode(c.text, bytes), c.result) << c.text;
        EXPECT_EQ(Text(bytes), c.bytes) << c.text;
        bytes = Bytes("stale");
        EXPECT_EQ(coder.DecodeBytes(Bytes(c.text), bytes), c.result) << c.text;
        EXPECT_EQ(Text(bytes), c.bytes) << c.text;
    }
}

TEST(Base64CodingTest, EveryByteValueSurvivesARoundTrip)
{
    std::vector<BYTE> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<BYTE>(i));
    // The three lengths leave 2, 0 and 1 bytes after the last full group, and the text is long
    // enough to contain line breaks.
    for (std::size_t length : {std::size_t(254), std::size_t(255), std::size_t(256)}) {
        const std::vector<BYTE> input(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        CBase64Coding coder;
        std::string text;
        coder.Encode(input, text);
        std::vector<BYTE> decoded;
        EXPECT_TRUE(coder.Decode(text, decoded)) << length;
        EXPECT_EQ(decoded, input) << length;
    }
}
