/*
 * Checks the memory layout, the length rules and the UTF-8 conversions of BSTR strings. A BSTR
 * points at its first character, with the byte count stored just before it and a zero unit after
 * the text. Every string allocated here is handed back through SysFreeString.
 */
#include "platform/win/Bstr.h"

#include "testing/support/AllocationCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(BstrTest, CarriesItsByteLengthInFrontAndAZeroBehind)
{
    BSTR text = SysAllocString(u"Hällo");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 5u);
    EXPECT_EQ(SysStringByteLen(text), 10u);
    std::uint32_t prefix = 0;
    // The four bytes before the pointer hold the length in bytes: five units of two bytes make 10.
    // They are copied out with memcpy to avoid reading through a cast pointer.
    std::memcpy(&prefix, reinterpret_cast<const char *>(text) - 4, 4);
    EXPECT_EQ(prefix, 10u);
    EXPECT_EQ(text[5], u'\0');
    EXPECT_EQ(BstrView(text), u"Hällo");
    SysFreeString(text);
}

TEST(BstrTest, LengthFormKeepsEmbeddedZerosAndZeroFillsWithoutText)
{
    const OLECHAR source[] = {u'a', u'\0', u'b', u'c'};
    // Takes three of the four units, so the zero inside counts as text and the final c is left
    // out.
    BSTR copy = SysAllocStringLen(source, 3);
    EXPECT_EQ(SysStringLen(copy), 3u);
    EXPECT_EQ(BstrView(copy), std::u16string_view(source, 3));
    EXPECT_EQ(copy[3], u'\0');

    BSTR blank = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank), 4u);
    EXPECT_EQ(BstrView(blank), std::u16string(4, u'\0'));
    SysFreeString(copy);
    SysFreeString(blank);
}

TEST(BstrTest, NullCountsAsEmpty)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(BstrToUtf8(nullptr), "");
    SysFreeString(nullptr);

    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr) << "an empty BSTR is not a null BSTR";
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

TEST(BstrTest, RefusesALengthWhoseBytesDoNotFit)
{
    // 0x80000000 units of two bytes are 0x100000000 bytes, one more than 32 bits can hold; the
    // count would wrap to 0.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

TEST(BstrTest, ConvertsToAndFromUtf8)
{
    // Five letters, a space, one ideograph, a space and a surrogate pair: 5 + 1 + 1 + 1 + 2 = 10
    // units.
    BSTR text = Utf8ToBstr("Grüße 中 \xF0\x9F\x93\x9E");
    EXPECT_EQ(SysStringLen(text), 10u) << "lengths count UTF-16 units: the last character takes two";
    EXPECT_EQ(BstrToUtf8(text), "Grüße 中 \xF0\x9F\x93\x9E");
    SysFreeString(text);
}

// Numbers, entry ids and most names are ASCII: their BSTR is made without a wide copy first.
TEST(BstrTest, AnAsciiTextBecomesABstrInOneAllocation)
{
    using testing_support::AllocationsOfThisThread;
    if (!AllocationsOfThisThread())
        GTEST_SKIP() << "this build cannot count allocations";
    const std::uint64_t before = *AllocationsOfThisThread();
    BSTR text = Utf8ToBstr("+1 (555) 200-0001 and more");
    EXPECT_EQ(*AllocationsOfThisThread() - before, 1u);
    EXPECT_EQ(BstrView(text), u"+1 (555) 200-0001 and more");
    SysFreeString(text);
}
