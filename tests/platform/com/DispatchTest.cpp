#include "tests/platform/com/ComTestHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace com_test;

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateTestObject(IID_IDispatch, reinterpret_cast<void **>(&m_object)), S_OK); }
    CComPtr<IDispatch> m_object;
};

TEST_F(DispatchTest, ByDispidAndByNameWithConvertedArguments)
{
    CComVariant sum;
    // "40" (a text) and 2.0 (a real) are converted to the declared LONGs.
    ASSERT_EQ(InvokeByDispid(m_object, 1, DISPATCH_METHOD, {CComVariant("40"), CComVariant(2)}, &sum), S_OK);
    EXPECT_EQ(sum.vt, VT_I4);
    EXPECT_EQ(sum.lVal, 42);

    CComVariant described;
    ASSERT_EQ(InvokeByName(m_object, "dEsCrIbE", {CComVariant("7"), CComVariant(1), CComVariant(5)}, &described), S_OK);
    ASSERT_EQ(described.vt, VT_BSTR);
    EXPECT_EQ(BstrToUtf8(described.bstrVal), "7 true 5");

    CComVariant colour;
    ASSERT_EQ(InvokeByName(m_object, "Colour", {CComVariant(2)}, &colour), S_OK);
    EXPECT_EQ(BstrToUtf8(colour.bstrVal), "blue");
}

TEST_F(DispatchTest, ErrorsOfTheCall)
{
    CComVariant result;
    UINT argError = 99;
    EXPECT_EQ(InvokeByDispid(m_object, 1, DISPATCH_METHOD, {CComVariant(1)}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(InvokeByDispid(m_object, 1, DISPATCH_METHOD, {CComVariant(1), CComVariant("x")}, &result, &argError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u); // the last argument is first in the reversed array
    EXPECT_EQ(InvokeByDispid(m_object, 77, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);

    std::u16string unknown = u"NoSuchMember";
    LPOLESTR names[] = {unknown.data()};
    DISPID dispid = 0;
    EXPECT_EQ(m_object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(dispid, DISPID_UNKNOWN);

    std::vector<CComVariant> args{CComVariant(1), CComVariant(2)};
    DISPID named[] = {5};
    DISPPARAMS params{args.data(), named, 2, 1};
    EXPECT_EQ(m_object->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
}

TEST_F(DispatchTest, PropertyPutAndGetAndOutParameters)
{
    ASSERT_EQ(InvokeByDispid(m_object, 9, DISPATCH_PROPERTYPUT, {CComVariant("Alice")}), S_OK);
    CComVariant name;
    ASSERT_EQ(InvokeByDispid(m_object, 9, DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(BstrToUtf8(name.bstrVal), "Alice");

    BSTR head = nullptr;
    VARIANT headRef;
    headRef.vt = VT_BYREF | VT_BSTR;
    headRef.pbstrVal = &head;
    CComVariant tail;
    ASSERT_EQ(InvokeByDispid(m_object, 3, DISPATCH_METHOD, {CComVariant("first second third"), headRef}, &tail), S_OK);
    EXPECT_EQ(BstrToUtf8(head), "first");
    EXPECT_EQ(BstrToUtf8(tail.bstrVal), "second third");
    SysFreeString(head);
}

TEST_F(DispatchTest, RecordArraysCrossAsArguments)
{
    CComVariant people;
    ASSERT_EQ(InvokeByName(m_object, "GetPeople", {CComVariant(2)}, &people), S_OK);
    ASSERT_EQ(people.vt, VT_ARRAY | VT_RECORD);
    CComVariant names;
    ASSERT_EQ(InvokeByName(m_object, "CountPeople", {people}, &names), S_OK);
    EXPECT_EQ(BstrToUtf8(names.bstrVal), "Person 0:0:555-0,Person 1:1:555-1");
}

TEST_F(DispatchTest, TypeInfoAnswersFromTheTable)
{
    UINT count = 0;
    ASSERT_EQ(m_object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(m_object->GetTypeInfo(0, 0, &info), S_OK);
    CComPtr<ITypeInfo> none;
    EXPECT_EQ(m_object->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
    GUID guid;
    info->GetGuid(&guid);
    EXPECT_EQ(guid, ITestObject::Iid);

    CComPtr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(LIBID_ComTestLib, 1, 0, 0, &library), S_OK);
    EXPECT_EQ(LoadRegTypeLib(LIBID_ComTestLib, 2, 0, 0, &library), TYPE_E_LIBNOTREGISTERED);
}

} // namespace
