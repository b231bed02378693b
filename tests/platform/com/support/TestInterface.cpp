/*
 * Describes the test interface, its events and its record to the COM layer, and forwards client
 * calls by dispatch id. The proxy and the method table are two views of the same ids and have to
 * change together. The type library refers to the tables, the record and the coclass by address,
 * so each is a function-local static, built on first use and kept until the process exits.
 * RegisterTestTypes hands the library and the proxy class to the process.
 */
#include "tests/platform/com/support/TestInterface.h"

#include <mutex>

namespace {

// Each method passes its arguments on in declaration order under its id, [out] pointers last. The
// id is all that names the method here, so it must match the row in ITestObject::Table: Fire is 6
// in both, and ShortConnections.cpp sends the same 6 as kFire.
class CTestObjectProxy final : public CProxy<ITestObject> {
public:
    using CProxy::CProxy;
    HRESULT Add(LONG a, LONG b, LONG *sum) override { return Call(1, a, b, sum); }
    HRESULT Describe(LONG number, VARIANT_BOOL flag, BSTR text, BSTR *result) override
    {
        return Call(2, number, flag, text, result);
    }
    HRESULT Split(BSTR text, BSTR *head, BSTR *tail) override { return Call(3, text, head, tail); }
    HRESULT GetPeople(LONG count, SAFEARRAY **people) override { return Call(4, count, people); }
    HRESULT CountPeople(SAFEARRAY *people, BSTR *names) override { return Call(5, people, names); }
    HRESULT Fire(BSTR text) override { return Call(6, text); }
    HRESULT FireObject(BSTR text) override { return Call(7, text); }
    HRESULT Relay(IDispatch *peer, BSTR *answer) override { return Call(8, peer, answer); }
    // Getter and setter share id 9, so the id alone cannot tell them apart; CallAs adds the
    // property flag that does.
    HRESULT get_Name(BSTR *name) override { return CallAs(9, DISPATCH_PROPERTYGET, name); }
    HRESULT put_Name(BSTR name) override { return CallAs(9, DISPATCH_PROPERTYPUT, name); }
    HRESULT ThreadId(LONG *id) override { return Call(10, id); }
    HRESULT Colour(ETestColour colour, BSTR *name) override { return Call(11, colour, name); }
    HRESULT ProcessId(LONG *id) override { return Call(12, id); }
    HRESULT Echo(BSTR text, BSTR *echo) override { return Call(13, text, echo); }
    HRESULT FireCarrying(BSTR text) override { return Call(14, text); }
    HRESULT ReadNameTwice(IDispatch *object, BSTR *names) override { return Call(15, object, names); }
};

} // namespace

// Each row binds a name and an id to a member pointer. Name takes two rows with the same id, told
// apart by their property flags, as in the proxy.
const SInterfaceTable &ITestObject::Table()
{
    static const SInterfaceTable table{
        Iid,
        "ITestObject",
        false,
        {
            DispMember<&ITestObject::Add>("Add", 1),
            DispMember<&ITestObject::Describe>("Describe", 2),
            DispMember<&ITestObject::Split>("Split", 3),
            DispMember<&ITestObject::GetPeople>("GetPeople", 4),
            DispMember<&ITestObject::CountPeople>("CountPeople", 5),
            DispMember<&ITestObject::Fire>("Fire", 6),
            DispMember<&ITestObject::FireObject>("FireObject", 7),
            DispMember<&ITestObject::Relay>("Relay", 8),
            DispMember<&ITestObject::get_Name>("Name", 9, DISPATCH_PROPERTYGET),
            DispMember<&ITestObject::put_Name>("Name", 9, DISPATCH_PROPERTYPUT),
            DispMember<&ITestObject::ThreadId>("ThreadId", 10),
            DispMember<&ITestObject::Colour>("Colour", 11),
            DispMember<&ITestObject::ProcessId>("ProcessId", 12),
            DispMember<&ITestObject::Echo>("Echo", 13),
            DispMember<&ITestObject::FireCarrying>("FireCarrying", 14),
            DispMember<&ITestObject::ReadNameTwice>("ReadNameTwice", 15),
        },
    };
    return table;
}

// The events have no C++ methods to take a signature from, so their argument types are listed by
// hand and must match what is fired.
const SInterfaceTable &TestEventsTable()
{
    static const SInterfaceTable table{DIID_ITestEvents,
                                       "_ITestEvents",
                                       true,
                                       {DispEvent("OnText", DISPID_OnText, {VT_BSTR}),
                                        DispEvent("OnObject", DISPID_OnObject, {VT_DISPATCH})}};
    return table;
}

// The size follows the struct by itself, but the fields do not: a member added to STestPerson also
// needs a row here, with the VT_ type that fits its C++ type.
const SRecordDescription &TestPersonDescription()
{
    static const SRecordDescription description{GUID_TestPerson,
                                                "STestPerson",
                                                sizeof(STestPerson),
                                                {QX_RECORD_FIELD(STestPerson, name, VT_BSTR),
                                                 QX_RECORD_FIELD(STestPerson, age, VT_I4),
                                                 QX_RECORD_FIELD(STestPerson, phone, VT_BSTR)}};
    return description;
}

// Both interfaces are marked as defaults without a clash, because IMPLTYPEFLAG_FSOURCE makes the
// second one outgoing: the object calls it on its sinks and does not implement it.
const SCoclassDescription &TestObjectCoclass()
{
    static const SCoclassDescription coclass{
        CLSID_TestObject,
        "TestObject",
        "COM layer test object",
        {{&ITestObject::Table(), IMPLTYPEFLAG_FDEFAULT},
         {&TestEventsTable(), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}};
    return coclass;
}

const STypeLibrary &TestTypeLibrary()
{
    static const STypeLibrary library{LIBID_ComTestLib,
                                      1,
                                      0,
                                      "ComTestLib",
                                      "COM layer test library 1.0",
                                      {&ITestObject::Table(), &TestEventsTable()},
                                      {&TestPersonDescription()},
                                      {&TestObjectCoclass()}};
    return library;
}

// A thread that calls this while another is registering waits inside call_once, so no caller
// returns normally before both registrations are done.
void RegisterTestTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterTypeLibrary(&TestTypeLibrary());
        RegisterProxyClass<CTestObjectProxy>();
    });
}
