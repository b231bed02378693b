/*
 * Checks the COM support classes from the caller's side: which HRESULT a failure raises, who owns
 * a text, array or reference after each call, and how values convert. Failures pass through
 * RaisedBy, which turns a raised _com_error back into its HRESULT so that it can be compared like
 * a return value. Tests that need a live COM object take one from NewTestObject. What a test
 * detaches or copies out as a raw BSTR, VARIANT or SAFEARRAY it must free itself or attach to
 * another owner.
 */
#include "tests/platform/com/ComTestHelpers.h"

#include "platform/com/BstrT.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/ComError.h"
#include "platform/com/ComQIPtr.h"
#include "platform/com/ComSafeArray.h"
#include "platform/com/VariantT.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace com_test;

// A typed wrapper, written as the wrappers of automation interfaces are: a failing HRESULT raises
// the error, a result comes back as the return value.
class CTestObjectWrapper {
public:
    // The smart pointer adds a reference of its own, so the wrapper may outlive the temporary
    // pointer it is built from.
    explicit CTestObjectWrapper(ITestObject *object) : m_object(object) {}
    LONG Add(LONG a, LONG b)
    {
        LONG sum = 0;
        _com_util::CheckError(m_object->Add(a, b, &sum));
        return sum;
    }
    // The array comes back as a raw pointer that nothing here destroys. On failure CheckError
    // throws before the return, so the caller receives no pointer.
    SAFEARRAY *GetPeople(LONG count)
    {
        SAFEARRAY *people = nullptr;
        _com_util::CheckError(m_object->GetPeople(count, &people));
        return people;
    }

private:
    CComPtr<ITestObject> m_object;
};

CComPtr<ITestObject> NewTestObject()
{
    RegisterTestTypes();
    CComPtr<ITestObject> object;
    // The new reference is written straight into the smart pointer, which releases it later; no
    // extra Release is needed.
    CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object));
    return object;
}

// S_OK here means that nothing was raised. Only _com_error is caught, so an exception of another
// type leaves this function and fails the test.
template <class Call> HRESULT RaisedBy(Call call)
{
    try {
        call();
    } catch (const _com_error &error) {
        return error.Error();
    }
    return S_OK;
}

TEST(ComErrorTest, CarriesItsResultAndTheSystemsText)
{
    // Every row is checked three ways: the error keeps the code, gives the text, and
    // _com_issue_error raises that same code. The last code has no text of its own, so its message
    // falls back to the hexadecimal value.
    const struct {
        HRESULT hr;
        const char *message;
    } cases[] = {
        {E_FAIL, "Unspecified error"},
        {E_INVALIDARG, "The parameter is incorrect."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {RPC_S_SERVER_UNAVAILABLE_HR, "The RPC server is unavailable."},
        {MakeHResult(0x80041234u), "Unknown error 0x80041234"},
    };
    for (const auto &c : cases) {
        const _com_error error(c.hr);
        EXPECT_EQ(error.Error(), c.hr);
        EXPECT_STREQ(error.ErrorMessage(), c.message);
        EXPECT_EQ(RaisedBy([&] { _com_issue_error(c.hr); }), c.hr);
    }
    // S_FALSE is 1, so a check for "not S_OK" instead of for a negative code would raise here.
    EXPECT_EQ(RaisedBy([] { _com_util::CheckError(S_FALSE); }), S_OK) << "success codes raise nothing";
}

TEST(ComErrorTest, AWrappersFailureRaisesItsResult)
{
    CTestObjectWrapper wrapper(NewTestObject());
    EXPECT_EQ(wrapper.Add(2, 3), 5);
    EXPECT_EQ(RaisedBy([&] { wrapper.GetPeople(-1); }), E_INVALIDARG);
    // The support classes raise the same way.
    EXPECT_EQ(RaisedBy([] { [[maybe_unused]] LONG number = _variant_t("not a number"); }), DISP_E_TYPEMISMATCH);
}

TEST(BstrClassesTest, CComBstrOwnsItsText)
{
    CComBSTR empty;
    EXPECT_TRUE(!empty);
    EXPECT_EQ(empty.Length(), 0u);

    CComBSTR text("Grüße");
    // The text has five UTF-16 units although its UTF-8 form takes seven bytes, and ByteLength
    // counts two bytes a unit: 5 * 2 = 10.
    EXPECT_EQ(text.Length(), 5u);
    EXPECT_EQ(text.ByteLength(), 10u);
    EXPECT_TRUE(text == u"Grüße");
    EXPECT_EQ(text.Append(u", Welt"), S_OK);
    text += CComBSTR(" !");
    EXPECT_EQ(BstrToUtf8(text), "Grüße, Welt !");

    CComBSTR copy = text;
    // Different pointers with equal text show a deep copy; each object frees its own string.
    EXPECT_NE(copy.m_str, text.m_str);
    EXPECT_TRUE(copy == text);

    // As an [out] parameter: what it held is freed first (AddressSanitizer sees no leak).
    CComPtr<ITestObject> object = NewTestObject();
    CComBSTR head, tail;
    ASSERT_EQ(object->Split(CComBSTR(u"left right"), &head, &tail), S_OK);
    ASSERT_EQ(object->Split(CComBSTR(u"up down"), &head, &tail), S_OK);
    EXPECT_TRUE(head == u"up");
    EXPECT_TRUE(tail == u"down");

    // CopyTo allocates a second string and leaves tail as it was, while Detach below gives away
    // the string itself and leaves head empty. Both results are the test's to free.
    BSTR out = nullptr;
    EXPECT_EQ(tail.CopyTo(&out), S_OK);
    EXPECT_EQ(BstrView(out), u"down");
    SysFreeString(out);
    BSTR detached = head.Detach();
    EXPECT_TRUE(!head);
    SysFreeString(detached);
}

TEST(BstrClassesTest, BstrTSharesOneTextAndConvertsBothWays)
{
    _bstr_t none;
    // An empty _bstr_t converts to a null pointer, not to "", so callers must check before reading
    // through it.
    EXPECT_EQ(static_cast<const char *>(none), nullptr);
    EXPECT_EQ(static_cast<const OLECHAR *>(none), nullptr);
    EXPECT_EQ(none.length(), 0u);
    EXPECT_TRUE(!none);

    _bstr_t text("Grüße");
    EXPECT_EQ(text.length(), 5u);
    EXPECT_STREQ(static_cast<const char *>(text), "Grüße");
    EXPECT_EQ(BstrView(text), u"Grüße");
    _bstr_t shared = text;
    // The same address proves that the copy shares the text, unlike a CComBSTR copy.
    EXPECT_EQ(static_cast<const OLECHAR *>(shared), static_cast<const OLECHAR *>(text));
    EXPECT_TRUE(shared == text);
    EXPECT_TRUE(text == "Grüße");

    const _bstr_t joined = text + ", " + _bstr_t(u"Welt");
    EXPECT_STREQ(static_cast<const char *>(joined), "Grüße, Welt");
    EXPECT_STREQ(static_cast<const char *>(text), "Grüße") << "the shared text is unchanged";

    // Unlike copying the object, copy() allocates a separate BSTR, which the caller frees.
    BSTR copy = joined.copy();
    EXPECT_NE(copy, static_cast<const OLECHAR *>(joined));
    SysFreeString(copy);

    CComPtr<ITestObject> object = NewTestObject();
    _bstr_t echo;
    ASSERT_EQ(object->Echo(_bstr_t("ping"), echo.GetAddress()), S_OK);
    EXPECT_STREQ(static_cast<const char *>(echo), "ping");
    BSTR owned = echo.Detach();
    EXPECT_EQ(echo.length(), 0u);
    SysFreeString(owned);
}

TEST(VariantClassTest, ReadsConvertOrRaise)
{
    const _variant_t five(LONG(5));
    EXPECT_EQ(static_cast<LONG>(five), 5);
    EXPECT_EQ(static_cast<short>(five), 5);
    EXPECT_EQ(static_cast<double>(five), 5.0);
    EXPECT_TRUE(static_cast<bool>(five));
    // The temporary _bstr_t lives until the comparison is done, so the pointer into it stays valid
    // that long.
    EXPECT_STREQ(static_cast<const char *>(static_cast<_bstr_t>(five)), "5");
    EXPECT_EQ(five.vt, VT_I4) << "reading converts a copy";

    EXPECT_EQ(static_cast<LONG>(_variant_t("12")), 12);
    // A true VARIANT_BOOL is -1, with all bits set, and widening to LONG keeps the sign.
    EXPECT_EQ(static_cast<LONG>(_variant_t(true)), -1);
    EXPECT_EQ(_variant_t(LONG(0), VT_BOOL).vt, VT_BOOL);
    // An error variant with this code is how automation callers pass an omitted optional argument.
    const _variant_t missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
    EXPECT_EQ(missing.scode, DISP_E_PARAMNOTFOUND);

    // 100000 is a number but exceeds the short's maximum of 32767, so it overflows; "twelve" is no
    // number at all and gives a type mismatch.
    EXPECT_EQ(RaisedBy([] { [[maybe_unused]] short small = _variant_t(LONG(100000)); }), DISP_E_OVERFLOW);
    EXPECT_EQ(RaisedBy([] { [[maybe_unused]] LONG number = _variant_t("twelve"); }), DISP_E_TYPEMISMATCH);

    CComPtr<ITestObject> object = NewTestObject();
    _variant_t holder(static_cast<IDispatch *>(object.p()));
    CComPtr<IDispatch> dispatch;
    dispatch.Attach(holder); // the conversion hands out a reference of its own
    EXPECT_EQ(dispatch.p(), static_cast<IDispatch *>(object.p()));
    // The copy holds its own reference, so clearing holder leaves it usable. Detach then moves
    // that reference into a plain VARIANT, which has no destructor and needs the VariantClear.
    _variant_t copy = holder;
    holder.Clear();
    EXPECT_EQ(copy.vt, VT_DISPATCH);
    VARIANT detached = copy.Detach();
    EXPECT_EQ(copy.vt, VT_EMPTY);
    VariantClear(&detached);
}

TEST(ComQIPtrTest, AsksForItsInterface)
{
    CComPtr<ITestObject> object = NewTestObject();
    CComPtr<IUnknown> unknown;
    // Starting from plain IUnknown, the pointers below can reach another interface only by asking
    // the object for it.
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown));

    CComQIPtr<ITestObject> asked(unknown.p());
    EXPECT_EQ(asked.p(), object.p());
    CComQIPtr<IDispatch> dispatch(object);
    EXPECT_NE(dispatch.p(), nullptr);
    CComQIPtr<IConnectionPointContainer> container = unknown.p();
    EXPECT_NE(container.p(), nullptr);
    CComQIPtr<IClassFactory> lacking(unknown.p());
    EXPECT_EQ(lacking.p(), nullptr) << "an object without the interface gives null";
}

TEST(ComSafeArrayTest, HoldsElementsOfItsTypeOnly)
{
    CComSafeArray<BSTR> names;
    // The temporary CComBSTR is gone after this statement, yet its text is read back later: Add
    // stores a copy.
    ASSERT_EQ(names.Add(CComBSTR(u"first")), S_OK);
    ASSERT_EQ(names.Add(CComBSTR(u"second")), S_OK);
    EXPECT_EQ(names.GetCount(), 2u);
    EXPECT_EQ(names.GetLowerBound(), 0);
    EXPECT_EQ(names.GetUpperBound(), 1);
    EXPECT_EQ(BstrView(names.GetAt(1)), u"second");
    // With false the array takes over the given BSTR instead of copying it, so the test must not
    // free it.
    EXPECT_EQ(names.SetAt(0, Utf8ToBstr("taken"), false), S_OK);
    EXPECT_EQ(BstrView(names[0]), u"taken");
    // Two elements from bound 0 end at index 1, so 2 is the first index out of range.
    EXPECT_EQ(RaisedBy([&] { names.GetAt(2); }), DISP_E_BADINDEX);

    // Attach refuses an array of another element type; it stays the caller's.
    SAFEARRAY *numbers = SafeArrayCreateVector(VT_I4, 0, 3);
    EXPECT_EQ(names.Attach(numbers), E_INVALIDARG);
    EXPECT_EQ(names.GetCount(), 2u) << "the array held is kept";
    CComSafeArray<LONG> numberArray;
    ASSERT_EQ(numberArray.Attach(numbers), S_OK);
    EXPECT_EQ(numberArray.SetAt(2, 7), S_OK);
    EXPECT_EQ(numberArray.GetAt(2), 7);
    EXPECT_EQ(SafeArrayDestroy(numbers), DISP_E_ARRAYISLOCKED) << "held locked while attached";
    // Detach also takes the lock off, which is why the destroy that failed above succeeds on the
    // next line.
    SAFEARRAY *detached = numberArray.Detach();
    EXPECT_EQ(SafeArrayDestroy(detached), S_OK);

    // An array of BSTR from a call, taken over as the proxies take the conference calls.
    SAFEARRAY *fromCall = nullptr;
    // CopyTo makes a second array; names keeps its own, and the copy belongs to taken once
    // attached.
    names.CopyTo(&fromCall);
    CComSafeArray<BSTR> taken;
    ASSERT_EQ(taken.Attach(fromCall), S_OK);
    EXPECT_EQ(taken.GetUpperBound() - taken.GetLowerBound() + 1, 2);
    EXPECT_EQ(BstrView(taken.GetAt(0)), u"taken");

    // The arguments are count, then lower bound: two elements from 1 occupy 1 and 2. Resizing to
    // three from 1 moves the upper bound to 1 + 3 - 1 = 3 and keeps element 1.
    CComSafeArray<VARIANT> values(2, 1);
    EXPECT_EQ(values.GetLowerBound(), 1);
    EXPECT_EQ(values.SetAt(1, _variant_t("text")), S_OK);
    EXPECT_EQ(values.GetAt(1).vt, VT_BSTR);
    EXPECT_EQ(values.Resize(3, 1), S_OK);
    EXPECT_EQ(values.GetUpperBound(), 3);
    EXPECT_EQ(values.GetAt(1).vt, VT_BSTR);
}

} // namespace
