// The type information of a library's types as a caller reads it: the kind and counts of each type,
// a coclass's interfaces with their default and source flags, the way back to the library, and
// the errors of bad indexes, references and null pointers.
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/ComBSTR.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

const char *KindName(TYPEKIND kind)
{
    switch (kind) {
    case TKIND_DISPATCH:
        return "dispatch";
    case TKIND_RECORD:
        return "record";
    case TKIND_COCLASS:
        return "coclass";
    default:
        return "other";
    }
}

std::string NameOf(ITypeInfo *info)
{
    CComBSTR name;
    return SUCCEEDED(info->GetName(&name)) ? BstrToUtf8(name) : "<no name>";
}

// "<name> <kind> funcs=F vars=V impl=I vMAJOR.MINOR", with the GUID checked against `guid`.
std::string Attributes(ITypeInfo *info, REFGUID guid)
{
    TYPEATTR *attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes)))
        return "<no attributes>";
    // The text is complete before ReleaseTypeAttr, as the attributes must not be read after it.
    const std::string text =
        NameOf(info) + " " + KindName(attributes->typekind) + " funcs=" + std::to_string(attributes->cFuncs) +
        " vars=" + std::to_string(attributes->cVars) + " impl=" + std::to_string(attributes->cImplTypes) +
        " v" + std::to_string(attributes->wMajorVerNum) + "." + std::to_string(attributes->wMinorVerNum) +
        (attributes->guid == guid ? "" : " <other guid>");
    info->ReleaseTypeAttr(attributes);
    return text;
}

// "<library name> #<index>", or the error.
std::string Containing(ITypeInfo *info)
{
    CComPtr<ITypeLib> library;
    // No type of the test library has the index 99, so a call that succeeds without writing the
    // index shows up as "ComTestLib #99".
    UINT index = 99;
    const HRESULT hr = info->GetContainingTypeLib(&library, &index);
    if (FAILED(hr)) {
        char text[32];
        std::snprintf(text, sizeof text, "error 0x%08X", static_cast<unsigned>(hr));
        return text;
    }
    return std::string(library->Library().name) + " #" + std::to_string(index);
}

class TypeLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration comes first because LoadRegTypeLib finds the library by its id and version
        // 1.0.
        RegisterTestTypes();
        ASSERT_EQ(LoadRegTypeLib(LIBID_ComTestLib, 1, 0, 0, &m_library), S_OK);
        ASSERT_EQ(m_library->GetTypeInfoOfGuid(CLSID_TestObject, &m_coclass), S_OK);
    }
    CComPtr<ITypeInfo> TypeOf(REFGUID guid)
    {
        CComPtr<ITypeInfo> info;
        // An ASSERT cannot be used in a function that returns a value. After a failed lookup the
        // test runs on, so a caller should check the pointer before using it.
        EXPECT_EQ(m_library->GetTypeInfoOfGuid(guid, &info), S_OK) << GuidToString(guid);
        return info;
    }

    CComPtr<ITypeLib> m_library;
    CComPtr<ITypeInfo> m_coclass;
};

TEST_F(TypeLibTest, EveryTypeOfTheLibraryTellsItsKindCountsVersionAndPlace)
{
    // Matches the number of rows below, so a type added to the library also needs a row here.
    EXPECT_EQ(m_library->GetTypeInfoCount(), 4u);
    const struct {
        GUID guid;
        const char *attributes;
        const char *containing;
    } cases[] = {
        {ITestObject::Iid, "ITestObject dispatch funcs=16 vars=0 impl=0 v1.0", "ComTestLib #0"},
        {DIID_ITestEvents, "_ITestEvents dispatch funcs=2 vars=0 impl=0 v1.0", "ComTestLib #1"},
        {GUID_TestPerson, "STestPerson record funcs=0 vars=3 impl=0 v1.0", "ComTestLib #2"},
        {CLSID_TestObject, "TestObject coclass funcs=0 vars=0 impl=2 v1.0", "ComTestLib #3"},
    };
    for (const auto &c : cases) {
        CComPtr<ITypeInfo> info = TypeOf(c.guid);
        ASSERT_TRUE(info) << c.attributes;
        EXPECT_EQ(Attributes(info, c.guid), c.attributes);
        EXPECT_EQ(Containing(info), c.containing) << c.attributes;
    }
}

TEST_F(TypeLibTest, TheCoclassListsItsInterfacesWithTheirFlagsAndDocumentsItself)
{
    struct SImplemented {
        const char *attributes;
        INT flags;
        const char *containing;
    };
    const SImplemented expected[] = {
        {"ITestObject dispatch funcs=16 vars=0 impl=0 v1.0", IMPLTYPEFLAG_FDEFAULT, "ComTestLib #0"},
        {"_ITestEvents dispatch funcs=2 vars=0 impl=0 v1.0", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE,
         "ComTestLib #1"},
    };
    // Runs in step with expected: entry 0 is the default interface that calls come in through,
    // entry 1 the default source of events.
    const GUID guids[] = {ITestObject::Iid, DIID_ITestEvents};
    for (UINT index = 0; index < 2; ++index) {
        HREFTYPE reference = 99;
        ASSERT_EQ(m_coclass->GetRefTypeOfImplType(index, &reference), S_OK) << index;
        // Zero would be a valid set of flags, so -1 is used to show a value that was not written.
        INT flags = -1;
        ASSERT_EQ(m_coclass->GetImplTypeFlags(index, &flags), S_OK) << index;
        EXPECT_EQ(flags, expected[index].flags) << index;
        CComPtr<ITypeInfo> implemented;
        // The lookup takes two steps: the index gives a reference, and the reference gives the
        // type info.
        ASSERT_EQ(m_coclass->GetRefTypeInfo(reference, &implemented), S_OK) << index;
        EXPECT_EQ(Attributes(implemented, guids[index]), expected[index].attributes);
        EXPECT_EQ(Containing(implemented), expected[index].containing) << index;
        // Compared by address: the type info has to hand out the very table the interface uses,
        // not an equal copy.
        EXPECT_EQ(implemented->InterfaceTable(), index == 0 ? &ITestObject::Table() : &TestEventsTable());
    }

    CComBSTR name, help;
    // The outputs start with values the call has to replace: 7 must become 0 and the pointer to
    // unset must become null. Since unset is a plain array and not an allocated BSTR, file is kept
    // as a raw pointer that nothing frees.
    DWORD context = 7;
    OLECHAR unset[] = u"unset";
    BSTR file = unset;
    ASSERT_EQ(m_coclass->GetDocumentation(MEMBERID_NIL, &name, &help, &context, &file), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "TestObject");
    EXPECT_EQ(BstrToUtf8(help), "COM layer test object");
    EXPECT_EQ(context, 0u);
    EXPECT_EQ(file, nullptr);
    GUID clsid{};
    ASSERT_EQ(m_coclass->GetGuid(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestObject);
    // A coclass is neither an interface nor a record, so it has no table and no record description
    // to give.
    EXPECT_EQ(m_coclass->InterfaceTable(), nullptr);
    EXPECT_EQ(m_coclass->RecordDescription(), nullptr);

    // The same class straight from the compiled-in library, as an object's IProvideClassInfo gives it.
    CComPtr<ITypeInfo> direct;
    ASSERT_EQ(GetCoclassTypeInfo(TestTypeLibrary(), CLSID_TestObject, &direct), S_OK);
    EXPECT_EQ(Attributes(direct, CLSID_TestObject), "TestObject coclass funcs=0 vars=0 impl=2 v1.0");
    EXPECT_EQ(Containing(direct), "ComTestLib #3");
}

TEST_F(TypeLibTest, BadIndexesReferencesAndNullPointersAreRefused)
{
    CComPtr<ITypeInfo> interfaceInfo = TypeOf(ITestObject::Iid);
    CComPtr<ITypeInfo> tableOnly;
    // Made from the table alone, without naming a library, which is why asking it for its library
    // must fail below.
    ASSERT_EQ(GetTypeInfoOfTable(ITestObject::Table(), &tableOnly), S_OK);
    // A class whose interface another library declares: that interface's type has no library here.
    static const SCoclassDescription borrowing{
        CLSID_TestSingleton, "Borrowing", nullptr, {{&ITestObject::Table(), IMPLTYPEFLAG_FDEFAULT}}};
    // The library lists one class and leaves its other lists empty, so ITestObject is used by
    // Borrowing but not declared here. Static storage keeps both descriptions alive for as long as
    // any type info refers to them.
    static const STypeLibrary other{
        MakeGuid("6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F50"), 1, 0, "OtherLib", nullptr, {}, {}, {&borrowing}};
    CComPtr<ITypeInfo> borrowingInfo, borrowed;
    ASSERT_EQ(GetCoclassTypeInfo(other, CLSID_TestSingleton, &borrowingInfo), S_OK);
    // Reference 0 is used directly for the first interface, without asking GetRefTypeOfImplType
    // for it.
    ASSERT_EQ(borrowingInfo->GetRefTypeInfo(0, &borrowed), S_OK);
    // Shared by the calls below, which capture them by reference; the loop checks after each call
    // that they are untouched.
    HREFTYPE reference = 0;
    INT flags = 0;
    ITypeInfo *info = nullptr;
    ITypeLib *library = nullptr;
    BSTR text = nullptr;
    MEMBERID member = 0;
    LPOLESTR name = const_cast<LPOLESTR>(u"Add");
    // Each call is wrapped in a function so that it runs inside the loop, after the outputs have
    // been reset, and not while the table is built. The class implements two interfaces, so 0 and
    // 1 are valid and 2 is the first index past the list; an interface has no such list, so even 0
    // is refused.
    const struct {
        const char *call;
        std::function<HRESULT()> make;
        HRESULT expected;
    } cases[] = {
        {"implemented type past the list", [&] { return m_coclass->GetRefTypeOfImplType(2, &reference); },
         TYPE_E_ELEMENTNOTFOUND},
        {"flags past the list", [&] { return m_coclass->GetImplTypeFlags(2, &flags); },
         TYPE_E_ELEMENTNOTFOUND},
        {"reference past the list", [&] { return m_coclass->GetRefTypeInfo(2, &info); },
         TYPE_E_ELEMENTNOTFOUND},
        {"implemented type of an interface",
         [&] { return interfaceInfo->GetRefTypeOfImplType(0, &reference); }, TYPE_E_ELEMENTNOTFOUND},
        {"flags of an interface", [&] { return interfaceInfo->GetImplTypeFlags(0, &flags); },
         TYPE_E_ELEMENTNOTFOUND},
        {"reference of an interface", [&] { return interfaceInfo->GetRefTypeInfo(0, &info); },
         TYPE_E_ELEMENTNOTFOUND},
        {"member of a coclass",
         [&] { return m_coclass->GetDocumentation(1, &text, nullptr, nullptr, nullptr); },
         TYPE_E_ELEMENTNOTFOUND},
        {"names of a coclass", [&] { return m_coclass->GetIDsOfNames(&name, 1, &member); },
         TYPE_E_ELEMENTNOTFOUND},
        {"call on a coclass",
         [&] {
             // The address of reference only serves as an instance pointer that is not null. The
             // call has to be refused before the instance is used, and the loop's check that
             // reference is still 99 would notice a write.
             return m_coclass->Invoke(&reference, 1, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr);
         },
         TYPE_E_ELEMENTNOTFOUND},
        {"library of a table's type", [&] { return tableOnly->GetContainingTypeLib(&library, nullptr); },
         TYPE_E_LIBNOTREGISTERED},
        {"library of another library's interface",
         [&] { return borrowed->GetContainingTypeLib(&library, nullptr); }, TYPE_E_LIBNOTREGISTERED},
        {"class by an interface's id",
         [&] { return GetCoclassTypeInfo(TestTypeLibrary(), ITestObject::Iid, &info); },
         TYPE_E_ELEMENTNOTFOUND},
        {"class of another library",
         [&] { return GetCoclassTypeInfo(TestTypeLibrary(), CLSID_TestSingleton, &info); },
         TYPE_E_ELEMENTNOTFOUND},
        {"null attributes", [&] { return m_coclass->GetTypeAttr(nullptr); }, E_POINTER},
        {"null reference", [&] { return m_coclass->GetRefTypeOfImplType(0, nullptr); }, E_POINTER},
        {"null flags", [&] { return m_coclass->GetImplTypeFlags(0, nullptr); }, E_POINTER},
        {"null type", [&] { return m_coclass->GetRefTypeInfo(0, nullptr); }, E_POINTER},
        {"null library", [&] { return m_coclass->GetContainingTypeLib(nullptr, nullptr); }, E_POINTER},
        {"null class", [&] { return GetCoclassTypeInfo(TestTypeLibrary(), CLSID_TestObject, nullptr); },
         E_POINTER},
    };
    // Only reference and flags are set again for each case, to a value that differs from the valid
    // index 0. The three pointers start null and have to stay null through the whole table, so one
    // call that wrote to them would also make the cases after it fail.
    for (const auto &c : cases) {
        reference = 99;
        flags = 99;
        EXPECT_EQ(c.make(), c.expected) << c.call;
        EXPECT_EQ(reference, 99u) << c.call << ": no output is written";
        EXPECT_EQ(flags, 99) << c.call << ": no output is written";
        EXPECT_EQ(info, nullptr) << c.call;
        EXPECT_EQ(library, nullptr) << c.call;
        EXPECT_EQ(text, nullptr) << c.call;
    }
}

} // namespace
