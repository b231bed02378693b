/*
 * Exercises arrays of records, numbers, strings, variants and bytes through creation, element
 * access, resizing, copying and destruction. Elements are copied on the way in and on the way out,
 * so the tests free their own values while the array frees its own. The record tests share one
 * record info, which describes the layout and clears the strings of a record.
 */
#include "platform/com/SafeArray.h"
#include "platform/com/TypeLib.h"
#include "tests/platform/com/support/TestInterface.h"

#include <gtest/gtest.h>

namespace {

class RecordArrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The types have to be registered first, since the record info is looked up by library and
        // type id.
        RegisterTestTypes();
        ASSERT_EQ(GetRecordInfoFromGuids(LIBID_ComTestLib, 1, 0, LOCALE_USER_DEFAULT, GUID_TestPerson, &m_info), S_OK);
    }
    // Stores index as the age, so a record also tells where it was put: Put(array, 3, "Dan",
    // "400") reads back through At as "Dan/3/400". The array has its own copy of the strings, so
    // the local ones are cleared.
    void Put(SAFEARRAY *array, LONG index, const char *name, const char *phone)
    {
        STestPerson person{Utf8ToBstr(name), index, Utf8ToBstr(phone)};
        ASSERT_EQ(SafeArrayPutElement(array, &index, &person), S_OK);
        m_info->RecordClear(&person);
    }
    std::string At(SAFEARRAY *array, LONG index)
    {
        STestPerson person{};
        if (FAILED(SafeArrayGetElement(array, &index, &person)))
            return "<none>";
        std::string text = BstrToUtf8(person.name) + "/" + std::to_string(person.age) + "/" + BstrToUtf8(person.phone);
        m_info->RecordClear(&person);
        return text;
    }
    CComPtr<IRecordInfo> m_info;
};

TEST_F(RecordArrayTest, LayoutComesFromTheBuild)
{
    ULONG size = 0;
    m_info->GetSize(&size);
    EXPECT_EQ(size, sizeof(STestPerson));
    const auto &fields = m_info->Description().fields;
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2].offset, offsetof(STestPerson, phone));
}

// Made, filled, resized both ways, copied and destroyed: AddressSanitizer finds any leak or
// double free of the records' strings.
TEST_F(RecordArrayTest, MadeResizedCopiedAndDestroyedWithoutLeaks)
{
    SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, m_info);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(At(array, 0), "/0/");
    Put(array, 0, "Ann", "100");
    Put(array, 1, "Bob", "200");
    Put(array, 1, "Bea", "201"); // replacing frees the old strings

    // The bound gives the element count first and the lower bound second: four elements, indexes 0
    // to 3.
    SAFEARRAYBOUND grown{4, 0};
    ASSERT_EQ(SafeArrayRedim(array, &grown), S_OK);
    EXPECT_EQ(At(array, 1), "Bea/1/201");
    EXPECT_EQ(At(array, 3), "/0/");
    Put(array, 3, "Dan", "400");

    // Copied before the shrinking, so the copy must still hold index 3 after the original has lost
    // it. This catches a copy that shares its records.
    SAFEARRAY *copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    SAFEARRAYBOUND shrunk{1, 0};
    ASSERT_EQ(SafeArrayRedim(array, &shrunk), S_OK);
    LONG upper = -1;
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(upper, 0);
    EXPECT_EQ(At(array, 1), "<none>");
    EXPECT_EQ(At(copy, 3), "Dan/3/400");
    EXPECT_EQ(At(copy, 1), "Bea/1/201");

    CComPtr<IRecordInfo> fromArray;
    ASSERT_EQ(SafeArrayGetRecordInfo(copy, &fromArray), S_OK);
    EXPECT_TRUE(fromArray->IsMatchingType(m_info));
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArrayTest, BoundsAccessAndLocks)
{
    // Lower bound 5 and three elements give the indexes 5, 6 and 7; 4 and 8 are the nearest ones
    // outside.
    SAFEARRAY *array = SafeArrayCreateVector(VT_I4, 5, 3);
    ASSERT_NE(array, nullptr);
    LONG lower = 0, upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 5);
    EXPECT_EQ(upper, 7);
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &lower), DISP_E_BADINDEX);
    LONG value = 42, index = 7;
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
    index = 8;
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX);
    index = 4;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &value), DISP_E_BADINDEX);

    LONG *data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void **>(&data)), S_OK);
    // The raw data counts from zero, so index 7 is found at 7 - 5 = 2.
    EXPECT_EQ(data[2], 42);
    SAFEARRAYBOUND bound{1, 0};
    EXPECT_EQ(SafeArrayRedim(array, &bound), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, &bound), nullptr);
}

TEST(SafeArrayTest, ElementsOfEachKindAreCopiedAndFreed)
{
    SAFEARRAY *texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    BSTR text = Utf8ToBstr("one");
    LONG index = 1;
    // A BSTR is passed as it is, while numbers, records and variants are passed by address.
    ASSERT_EQ(SafeArrayPutElement(texts, &index, text), S_OK);
    SysFreeString(text); // the array holds its own copy
    BSTR back = nullptr;
    ASSERT_EQ(SafeArrayGetElement(texts, &index, &back), S_OK);
    EXPECT_EQ(BstrToUtf8(back), "one");
    SysFreeString(back);

    SAFEARRAY *variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    CComVariant inner(std::string_view("inside"));
    index = 0;
    ASSERT_EQ(SafeArrayPutElement(variants, &index, &inner), S_OK);
    CComVariant nested;
    nested.vt = VT_ARRAY | VT_BSTR;
    // From here texts must not be destroyed by itself: the destructor of nested frees it. The
    // element put into variants is a copy, which goes when variants is destroyed.
    nested.parray = texts; // the variant now owns the text array
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(variants, &index, &nested), S_OK);

    SAFEARRAY *bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
    EXPECT_EQ(SafeArrayGetElemsize(bytes), 1u);
    VARTYPE type = VT_EMPTY;
    SafeArrayGetVartype(variants, &type);
    EXPECT_EQ(type, VT_VARIANT);
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    EXPECT_EQ(SafeArrayDestroy(bytes), S_OK);
}

} // namespace
