/*
 * Pins down how VARIANT values convert, copy and compare, by result code as well as by value. Two
 * tests walk tables of cases, while the others check text output, copies and string order step by
 * step. A plain VARIANT or BSTR does not release its content by itself, so strings made with
 * Utf8ToBstr are freed by hand, while CComVariant clears what it holds.
 */
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

namespace {

struct SConversion {
    VARIANT source;
    VARTYPE type;
    HRESULT expected;
    LONGLONG value; // the integer result, or the boolean as 0/-1
};

VARIANT I4(LONG value)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT R8(double value)
{
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

TEST(VariantTest, ChangeTypeBetweenNumbersTextAndBool)
{
    CComVariant text(std::string_view(" 123 "));
    CComVariant bad(std::string_view("12x"));
    CComVariant yes(std::string_view("True"));
    // 300 is above the 255 that VT_UI1 can hold and -1 is below the range of VT_UI4, so both must
    // fail instead of wrapping around. An empty source counts as 0.
    const SConversion cases[] = {
        {I4(7), VT_BOOL, S_OK, -1},
        {I4(0), VT_BOOL, S_OK, 0},
        {I4(300), VT_UI1, DISP_E_OVERFLOW, 0},
        {I4(-1), VT_UI4, DISP_E_OVERFLOW, 0},
        {R8(2.5), VT_I4, S_OK, 2}, // half to even
        {R8(3.5), VT_I4, S_OK, 4},
        {text, VT_I4, S_OK, 123},
        {bad, VT_I4, DISP_E_TYPEMISMATCH, 0},
        {yes, VT_BOOL, S_OK, -1},
        {VARIANT(), VT_I4, S_OK, 0},
    };
    for (const auto &c : cases) {
        VARIANT out;
        EXPECT_EQ(VariantChangeType(&out, &c.source, 0, c.type), c.expected) << c.source.vt << "->" << c.type;
        if (c.expected == S_OK) {
            EXPECT_EQ(out.vt, c.type);
            // Both members widen as signed integers, so a true boolean compares as -1. The
            // successful rows target only VT_BOOL and VT_I4; one with another type would need its
            // own member read here.
            EXPECT_EQ(c.type == VT_BOOL ? out.boolVal : out.lVal, c.value);
        }
        VariantClear(&out);
    }
}

TEST(VariantTest, NumbersBecomeTextAndCopiesAreDeep)
{
    CComVariant number(-42);
    CComVariant text;
    ASSERT_EQ(VariantChangeType(&text, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrToUtf8(text.bstrVal), "-42");
    CComVariant flag(true);
    // Source and destination are one variable, so the boolean must be read before the text
    // replaces it.
    ASSERT_EQ(VariantChangeType(&flag, &flag, 0, VT_BSTR), S_OK); // in place
    EXPECT_EQ(BstrToUtf8(flag.bstrVal), "True");

    CComVariant copy(text);
    // Each CComVariant frees its own string, so a shared pointer would be freed twice.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(BstrToUtf8(copy.bstrVal), "-42");

    LONG target = 5;
    VARIANT byRef;
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &target;
    CComVariant value;
    // The copy follows the pointer and drops VT_BYREF, leaving a plain VT_I4 that no longer
    // depends on target.
    ASSERT_EQ(VariantCopyInd(&value, &byRef), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 5);
}

// A BYREF value that points nowhere is refused and never read, whatever it was to become: a
// careless or hostile caller's argument must not crash the process.
TEST(VariantTest, AReferenceToNowhereIsRefusedNotRead)
{
    VARIANT nowhere;
    nowhere.vt = VT_BYREF | VT_BSTR;
    nowhere.byref = nullptr;
    VARIANT loop;
    loop.vt = VT_BYREF | VT_VARIANT;
    // Following this reference leads back to the same VARIANT, so a conversion that kept following
    // it would never end.
    loop.pvarVal = &loop;
    const struct {
        const char *name;
        VARTYPE vt;
        void *target;
        HRESULT expected;
    } cases[] = {
        {"a text", VT_BSTR, nullptr, E_POINTER},
        {"a number", VT_I4, nullptr, E_POINTER},
        {"a real", VT_R8, nullptr, E_POINTER},
        {"an object", VT_DISPATCH, nullptr, E_POINTER},
        {"a VARIANT", VT_VARIANT, nullptr, E_POINTER},
        {"a VARIANT that refers to nowhere", VT_VARIANT, &nowhere, E_POINTER},
        {"a VARIANT that refers to itself", VT_VARIANT, &loop, E_INVALIDARG},
    };
    for (const auto &c : cases) {
        VARIANT source;
        source.vt = VT_BYREF | c.vt;
        source.byref = c.target;
        for (const VARTYPE type : {VT_BSTR, VT_I4, VT_BOOL}) {
            VARIANT out;
            EXPECT_EQ(VariantChangeType(&out, &source, 0, type), c.expected) << c.name << " to " << type;
            EXPECT_EQ(out.vt, VT_EMPTY) << c.name;
        }
        VARIANT copy;
        EXPECT_EQ(VariantCopyInd(&copy, &source), c.expected) << c.name;
        EXPECT_EQ(copy.vt, VT_EMPTY) << c.name;
    }
}

TEST(VariantTest, VarBstrCmpComparesByUnitsWithOptionalCaseFolding)
{
    BSTR a = Utf8ToBstr("Call-1");
    BSTR b = Utf8ToBstr("call-1");
    BSTR c = Utf8ToBstr("Call-10");
    EXPECT_EQ(VarBstrCmp(a, a, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_NE(VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_EQ(VarBstrCmp(a, b, LOCALE_USER_DEFAULT, NORM_IGNORECASE), VARCMP_EQ);
    // The first six units are equal, so the shorter string sorts first.
    EXPECT_EQ(VarBstrCmp(a, c, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
    BSTR empty = Utf8ToBstr("");
    EXPECT_EQ(VarBstrCmp(nullptr, empty, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    SysFreeString(empty);
    SysFreeString(a);
    SysFreeString(b);
    SysFreeString(c);
}

} // namespace
