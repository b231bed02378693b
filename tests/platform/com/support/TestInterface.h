#pragma once
// The COM layer's own test interface: a dual interface with strings, numbers, arrays of records,
// [out] values, a property and calls that fire events or call back into an object the caller
// chooses, or hand out an object whose property travels with it; its event dispinterface; a
// record of two strings and a number; and their type library.

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Proxy.h"
#include "platform/com/TypeLib.h"

struct STestPerson {
    BSTR name;
    LONG age;
    BSTR phone;
};

enum ETestColour : LONG { keRed = 0, keGreen = 1, keBlue = 2 };

inline constexpr GUID LIBID_ComTestLib = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F01");
inline constexpr CLSID CLSID_TestObject = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F02");
inline constexpr CLSID CLSID_TestSingleton = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F03");
inline constexpr IID DIID_ITestEvents = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F04");
inline constexpr GUID GUID_TestPerson = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F05");
inline constexpr CLSID CLSID_TestLocalObject = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F06");
inline constexpr CLSID CLSID_TestInprocObject = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F07");

// Events: 1 OnText(BSTR text), 2 OnObject(IDispatch *object).
constexpr DISPID DISPID_OnText = 1;
constexpr DISPID DISPID_OnObject = 2;

struct ITestObject : IDispatch {
    static constexpr IID Iid = MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F10");
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();

    virtual HRESULT Add(LONG a, LONG b, LONG *sum) = 0;                                      // 1
    virtual HRESULT Describe(LONG number, VARIANT_BOOL flag, BSTR text, BSTR *result) = 0;   // 2
    virtual HRESULT Split(BSTR text, BSTR *head, BSTR *tail) = 0;                            // 3
    virtual HRESULT GetPeople(LONG count, SAFEARRAY **people) = 0;                           // 4
    virtual HRESULT CountPeople(SAFEARRAY *people, BSTR *names) = 0;                        // 5
    virtual HRESULT Fire(BSTR text) = 0;                                                     // 6
    virtual HRESULT FireObject(BSTR text) = 0;                                               // 7
    virtual HRESULT Relay(IDispatch *peer, BSTR *answer) = 0;                                // 8
    virtual HRESULT get_Name(BSTR *name) = 0;                                                // 9 get
    virtual HRESULT put_Name(BSTR name) = 0;                                                 // 9 put
    virtual HRESULT ThreadId(LONG *id) = 0;                                                  // 10
    virtual HRESULT Colour(ETestColour colour, BSTR *name) = 0;                              // 11
    virtual HRESULT ProcessId(LONG *id) = 0;                                                 // 12
    virtual HRESULT Echo(BSTR text, BSTR *echo) = 0;                                         // 13
    // Fires OnObject with a new object named `text` whose Name travels with it
    // (CarriedProperties.h); each read of its Name that reaches it answers "<name>#<reads so far>".
    virtual HRESULT FireCarrying(BSTR text) = 0;                                             // 14
    // Reads the Name of `object` (through ITestObject) twice: "<first> <second>".
    virtual HRESULT ReadNameTwice(IDispatch *object, BSTR *names) = 0;                       // 15
};

const SInterfaceTable &TestEventsTable();
const SRecordDescription &TestPersonDescription();
// The class TestObject: ITestObject by default, the source of _ITestEvents.
const SCoclassDescription &TestObjectCoclass();
const STypeLibrary &TestTypeLibrary();

// Registers the type library and the proxy class in the process (idempotent).
void RegisterTestTypes();

// The environment variable that bounds each event call of a test object to a sink of another
// process (CConnectionPoint::SetSinkCallBound), in milliseconds; unbounded without it.
inline constexpr const char *kTestSinkBoundVariable = "QX_COM_TEST_SINK_BOUND_MS";

// A test object (CLSID_TestObject's class): connection point for DIID_ITestEvents.
HRESULT CreateTestObject(REFIID riid, void **object);
// A test object whose Name travels with it (see FireCarrying).
HRESULT CreateCarryingTestObject(REFIID riid, void **object);
// How many test objects live in this process.
LONG LiveTestObjects();
