/*
 * Provides the COM object that tests call, with methods that pass numbers, strings, record arrays,
 * an enumeration, objects and events through its interface. The two creator functions at the end
 * register the test types and then build either the plain object or the one whose Name travels
 * with it. Events leave through a single connection point added by the constructor, and the
 * methods that hand an object to a sink build a fresh one first. A counter shared by all instances
 * rises in the constructor and falls in the destructor, so a test can tell whether objects were
 * released.
 */
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/CarriedProperties.h"
#include "platform/com/ClassFactory.h"
#include "platform/sync/Waitable.h"

#include <cstdlib>

#include <unistd.h>

namespace {

// Atomic, so that objects made and released on different threads keep the count exact.
std::atomic<LONG> g_liveObjects{0};

// Gives the caller a string of its own, to be released with SysFreeString. Handing out m_name
// itself would leave callers with a buffer that put_Name and the destructor free.
BSTR Copy(BSTR text) { return Utf16ToBstr(BstrView(text)); }

class CTestObject : public CComObjectRoot<IDispatchImpl<ITestObject>, CConnectionPointContainerImpl> {
public:
    CTestObject() : m_events(AddConnectionPoint(DIID_ITestEvents))
    {
        ++g_liveObjects;
        // An unset variable leaves the bound untouched; text without leading digits sets it to 0,
        // as strtoul then returns 0.
        if (const char *bound = std::getenv(kTestSinkBoundVariable))
            m_events.SetSinkCallBound(static_cast<DWORD>(std::strtoul(bound, nullptr, 10)), {});
    }
    ~CTestObject() override
    {
        SysFreeString(m_name);
        --g_liveObjects;
    }

    HRESULT Add(LONG a, LONG b, LONG *sum) override
    {
        *sum = a + b;
        return S_OK;
    }
    HRESULT Describe(LONG number, VARIANT_BOOL flag, BSTR text, BSTR *result) override
    {
        *result = Utf8ToBstr(std::to_string(number) + (flag ? " true " : " false ") + BstrToUtf8(text));
        return S_OK;
    }
    HRESULT Split(BSTR text, BSTR *head, BSTR *tail) override
    {
        const std::u16string_view whole = BstrView(text);
        // Only the first blank divides: "a b c" gives "a" and "b c". Without a blank, npos as the
        // length makes the head the whole text, and the tail is empty.
        const auto blank = whole.find(u' ');
        *head = Utf16ToBstr(whole.substr(0, blank));
        *tail = Utf16ToBstr(blank == std::u16string_view::npos ? u"" : whole.substr(blank + 1));
        return S_OK;
    }
    HRESULT GetPeople(LONG count, SAFEARRAY **people) override
    {
        // Checked before the cast to ULONG, which would turn -1 into 4294967295 elements.
        if (count < 0)
            return E_INVALIDARG;
        CComPtr<IRecordInfo> recordInfo;
        HRESULT hr = GetRecordInfoFromGuids(LIBID_ComTestLib, 1, 0, LOCALE_USER_DEFAULT, GUID_TestPerson, &recordInfo);
        if (FAILED(hr))
            return hr;
        *people = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(count), recordInfo);
        for (LONG i = 0; i < count; ++i) {
            // The array stores its own copy of the record, so the strings made here must be
            // cleared on each pass or they would leak.
            STestPerson person{Utf8ToBstr("Person " + std::to_string(i)), i, Utf8ToBstr("555-" + std::to_string(i))};
            SafeArrayPutElement(*people, &i, &person);
            recordInfo->RecordClear(&person);
        }
        return S_OK;
    }
    HRESULT CountPeople(SAFEARRAY *people, BSTR *names) override
    {
        CComPtr<IRecordInfo> recordInfo;
        // An array without record information is refused before its memory is read as STestPerson.
        if (!people || FAILED(SafeArrayGetRecordInfo(people, &recordInfo)))
            return E_INVALIDARG;
        std::string joined;
        STestPerson *data = nullptr;
        SafeArrayAccessData(people, reinterpret_cast<void **>(&data));
        // Two people from GetPeople give "Person 0:0:555-0,Person 1:1:555-1"; an empty array gives
        // an empty string.
        for (ULONG i = 0; i < people->rgsabound[0].cElements; ++i)
            joined += (i ? "," : "") + BstrToUtf8(data[i].name) + ":" + std::to_string(data[i].age) + ":" +
                      BstrToUtf8(data[i].phone);
        SafeArrayUnaccessData(people);
        *names = Utf8ToBstr(joined);
        return S_OK;
    }
    HRESULT Fire(BSTR text) override { return m_events.FireDispatch(DISPID_OnText, {CComVariant(BstrToUtf8(text))}); }
    HRESULT FireObject(BSTR text) override
    {
        // This reference ends with the method, so the object outlives the event only if a sink
        // keeps one of its own.
        CComPtr<ITestObject> object;
        CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object));
        return FireWith(object, text);
    }
    HRESULT FireCarrying(BSTR text) override;
    HRESULT ReadNameTwice(IDispatch *object, BSTR *names) override
    {
        CComPtr<ITestObject> named;
        if (!object || FAILED(object->QueryInterface(ITestObject::Iid, reinterpret_cast<void **>(&named))))
            return E_NOINTERFACE;
        BSTR first = nullptr, second = nullptr;
        // Both reads matter: an object that counts them answers "x#1 x#2", while equal numbers
        // show that the second read did not reach it.
        named->get_Name(&first);
        named->get_Name(&second);
        *names = Utf8ToBstr(BstrToUtf8(first) + " " + BstrToUtf8(second));
        SysFreeString(first);
        SysFreeString(second);
        return S_OK;
    }
    HRESULT Relay(IDispatch *peer, BSTR *answer) override
    {
        if (!peer)
            return E_POINTER;
        CComVariant argument("ping");
        DISPPARAMS params;
        params.rgvarg = &argument;
        params.cArgs = 1;
        CComVariant result;
        HRESULT hr = peer->Invoke(13, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        if (FAILED(hr))
            return hr;
        // The type is checked before bstrVal is read. The variant frees its string on return,
        // hence the copy, and the event's result is dropped, so a failing sink does not fail the
        // relay.
        if (result.vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        *answer = Copy(result.bstrVal);
        m_events.FireDispatch(DISPID_OnText, {CComVariant(BstrToUtf8(result.bstrVal))});
        return S_OK;
    }
    HRESULT get_Name(BSTR *name) override
    {
        *name = Copy(m_name);
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        SysFreeString(m_name);
        m_name = Copy(name);
        return S_OK;
    }
    HRESULT ThreadId(LONG *id) override
    {
        *id = static_cast<LONG>(GetCurrentThreadId());
        return S_OK;
    }
    HRESULT Colour(ETestColour colour, BSTR *name) override
    {
        // Indexed directly by the colour, so the names must keep the enumerators' order; the range
        // check keeps the index inside the table.
        static const char *const names[] = {"red", "green", "blue"};
        if (colour < keRed || colour > keBlue)
            return E_INVALIDARG;
        *name = Utf8ToBstr(names[colour]);
        return S_OK;
    }
    HRESULT ProcessId(LONG *id) override
    {
        *id = static_cast<LONG>(::getpid());
        return S_OK;
    }
    HRESULT Echo(BSTR text, BSTR *echo) override
    {
        *echo = Copy(text);
        return S_OK;
    }

protected:
    HRESULT FireWith(ITestObject *object, BSTR name)
    {
        // The name is set before the event goes out, so a sink that reads it at once finds it.
        object->put_Name(name);
        return m_events.FireDispatch(DISPID_OnObject, {CComVariant(static_cast<IDispatch *>(object))});
    }

private:
    CConnectionPoint &m_events;
    BSTR m_name = nullptr;
};

// A test object whose Name travels with it; its reads are counted in what it answers.
class CCarryingTestObject final : public CTestObject, public ICarriedProperties {
public:
    const IID &CarriedInterface() const override { return ITestObject::Iid; }
    HRESULT get_Name(BSTR *name) override
    {
        // The base hands out a copy that has to be freed here. A name "x" reads as "x#1", then
        // "x#2".
        BSTR held = nullptr;
        CTestObject::get_Name(&held);
        *name = Utf8ToBstr(BstrToUtf8(held) + "#" + std::to_string(++m_reads));
        SysFreeString(held);
        return S_OK;
    }

private:
    int m_reads = 0;
};

HRESULT CTestObject::FireCarrying(BSTR text)
{
    CComPtr<ITestObject> object;
    CreateCarryingTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object));
    return FireWith(object, text);
}

} // namespace

HRESULT CreateCarryingTestObject(REFIID riid, void **object)
{
    // Runs for every object created, so registration has to bear being repeated.
    RegisterTestTypes();
    return CreateObject<CCarryingTestObject>(riid, object);
}

HRESULT CreateTestObject(REFIID riid, void **object)
{
    RegisterTestTypes();
    return CreateObject<CTestObject>(riid, object);
}

LONG LiveTestObjects() { return g_liveObjects; }
