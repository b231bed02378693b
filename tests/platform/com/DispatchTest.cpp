#include "tests/platform/com/ComTestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

// An argument that refers to nowhere where a value is declared, as a careless or hostile host may
// hand one to Invoke, is a type mismatch of that argument: nothing is read through it, and the
// object still serves the next call. (A declared reference is the member's to check: an optional
// VARIANT * may be null.)
TEST_F(DispatchTest, AnArgumentThatRefersToNowhereIsATypeMismatchOfThatArgument)
{
    const struct {
        const char *name;
        DISPID dispid;
        WORD flags;
        std::vector<CComVariant> args;
        UINT argError;
    } cases[] = {
        {"a number for a LONG", 1, DISPATCH_METHOD, {NullReference(VT_I4), CComVariant(2)}, 1},
        {"a text for a BSTR", 2, DISPATCH_METHOD, {CComVariant(7), CComVariant(true), NullReference(VT_BSTR)}, 0},
        {"a VARIANT for a BSTR", 2, DISPATCH_METHOD, {CComVariant(7), CComVariant(true), NullReference(VT_VARIANT)}, 0},
        {"a VARIANT for a property", 9, DISPATCH_PROPERTYPUT, {NullReference(VT_VARIANT)}, 0},
    };
    for (const auto &c : cases) {
        CComVariant result;
        UINT argError = 99;
        EXPECT_EQ(InvokeByDispid(m_object, c.dispid, c.flags, c.args, &result, &argError), DISP_E_TYPEMISMATCH)
            << c.name;
        EXPECT_EQ(argError, c.argError) << c.name;
    }
    CComVariant sum;
    ASSERT_EQ(InvokeByDispid(m_object, 1, DISPATCH_METHOD, {CComVariant(40), CComVariant(2)}, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 42);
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

// Shorts, floats and a put-by-reference member, as control containers and their controls use them.
struct IShapes : IDispatch {
    static constexpr IID Iid = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F40");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table()
    {
        static const SInterfaceTable table{
            Iid,
            "IShapes",
            false,
            {DispMember<&IShapes::Scale>("Scale", 1, DISPATCH_METHOD, {VT_BYREF | VT_I2, VT_BYREF | VT_R4, VT_I2, VT_R4}),
             DispMember<&IShapes::putref_Picture>("Picture", 2, DISPATCH_PROPERTYPUTREF),
             DispMember<&IShapes::put_Flag>("Flag", 3, DISPATCH_PROPERTYPUT)}};
        return table;
    }
    // Multiplies `count` by `step` and `total` by `factor` (the values last: a last pointer would
    // be the retval).
    virtual HRESULT Scale(VARIANT_BOOL *count, float *total, VARIANT_BOOL step, float factor) = 0;
    virtual HRESULT putref_Picture(IDispatch *picture) = 0;
    virtual HRESULT put_Flag(VARIANT_BOOL flag) = 0;
};

class CShapes final : public CComObjectRoot<IDispatchImpl<IShapes>> {
public:
    HRESULT Scale(VARIANT_BOOL *count, float *total, VARIANT_BOOL step, float factor) override
    {
        *count = static_cast<VARIANT_BOOL>(*count * step);
        *total *= factor;
        return S_OK;
    }
    HRESULT putref_Picture(IDispatch *picture) override
    {
        m_picture = picture;
        return S_OK;
    }
    HRESULT put_Flag(VARIANT_BOOL flag) override
    {
        m_flag = flag;
        return S_OK;
    }
    CComPtr<IDispatch> m_picture;
    VARIANT_BOOL m_flag = VARIANT_FALSE;
};

VARIANT Typed(VARTYPE vt, void *pointer)
{
    VARIANT value;
    value.vt = vt;
    value.byref = pointer;
    return value;
}

TEST(DispatchShapesTest, ShortsAndFloatsByValueAndThroughPointers)
{
    CComPtr<CShapes> shapes(new CShapes);
    shapes->Release();
    std::int16_t count = 7;
    float total = 1.5f;
    VARIANT factor;
    factor.vt = VT_R4;
    factor.fltVal = 2.5f;
    // The step arrives as a text and is converted to the declared short.
    ASSERT_EQ(InvokeByDispid(static_cast<IShapes *>(shapes), 1, DISPATCH_METHOD,
                             {Typed(VT_BYREF | VT_I2, &count), Typed(VT_BYREF | VT_R4, &total), CComVariant("-3"), factor}),
              S_OK);
    EXPECT_EQ(count, -21);
    EXPECT_FLOAT_EQ(total, 3.75f);

    // A pointer of another type is refused, and nothing is called.
    LONG wide = 7;
    UINT argError = 99;
    EXPECT_EQ(InvokeByDispid(static_cast<IShapes *>(shapes), 1, DISPATCH_METHOD,
                             {Typed(VT_BYREF | VT_I4, &wide), Typed(VT_BYREF | VT_R4, &total), CComVariant(2), factor},
                             nullptr, &argError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 3u); // the first argument is last in the reversed array
    EXPECT_EQ(wide, 7);

    const SMethodEntry &scale = IShapes::Table().methods[0];
    EXPECT_EQ(scale.params, (std::vector<VARTYPE>{VT_BYREF | VT_I2, VT_BYREF | VT_R4, VT_I2, VT_R4}));
    // Declared types that do not fit the member's storage refuse the table.
    EXPECT_THROW(DispMember<&IShapes::Scale>("Scale", 1, DISPATCH_METHOD, {VT_BYREF | VT_I2, VT_BYREF | VT_R4, VT_I4, VT_R4}),
                 std::logic_error);
    EXPECT_THROW(DispMember<&IShapes::Scale>("Scale", 1, DISPATCH_METHOD, {VT_I2, VT_R4}), std::logic_error);
}

TEST(DispatchShapesTest, PutByReferenceIsItsOwnKindAndTakesTheNamedPutArgument)
{
    CComPtr<CShapes> shapes(new CShapes);
    shapes->Release();
    CComPtr<IDispatch> picture;
    ASSERT_EQ(CreateTestObject(IID_IDispatch, reinterpret_cast<void **>(&picture)), S_OK);
    CComVariant value(static_cast<IDispatch *>(picture));
    DISPID named[] = {DISPID_PROPERTYPUT};
    DISPPARAMS params{&value, named, 1, 1};
    EXPECT_EQ(shapes->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    ASSERT_EQ(shapes->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUTREF, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(shapes->m_picture.p(), picture.p());
    // A plain put keeps taking its named argument, and a put-by-reference flag does not reach it.
    CComVariant flag(true);
    DISPPARAMS flagParams{&flag, named, 1, 1};
    EXPECT_EQ(shapes->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYPUTREF, &flagParams, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    ASSERT_EQ(shapes->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYPUT, &flagParams, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(shapes->m_flag, VARIANT_TRUE);
}

// An enumeration is stored in and read from a VARIANT's LONG. The stores below reach one VARIANT
// through two pointers the optimiser cannot prove equal, so a store made through an enumeration
// lvalue would not be seen by the LONG read after it in an optimised build.
using ColourVarType = platform::com::detail::SVarType<ETestColour>;
[[gnu::noinline]] LONG StoreLongThenEnumeration(LONG *value, VARIANT *variant, ETestColour colour)
{
    *value = -1;
    ColourVarType::Set(*variant, colour);
    return *value;
}
[[gnu::noinline]] ETestColour StoreLongThenReadEnumeration(LONG *value, VARIANT *variant, LONG stored)
{
    *value = stored;
    return ColourVarType::Get(*variant);
}

TEST(DispatchEnumerationTest, TravelsAsTheLongItHolds)
{
    VARIANT variant;
    variant.vt = VT_I4;
    variant.lVal = keRed;
    EXPECT_EQ(StoreLongThenEnumeration(&variant.lVal, &variant, keBlue), keBlue);
    EXPECT_EQ(StoreLongThenReadEnumeration(&variant.lVal, &variant, keGreen), keGreen);
}

} // namespace
