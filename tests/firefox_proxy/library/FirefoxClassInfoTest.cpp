// The Firefox library's object tells its class: created through COM from the registered library,
// its IProvideClassInfo gives the coclass of the library's own type library, whose one (default)
// interface drives the object, up to the server process.
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/RegistrySeed.h"

#include "platform/com/ComBSTR.h"
#include "platform/com/ProvideClassInfo.h"

#include <gtest/gtest.h>

namespace firefox_class_info_test {
namespace {

constexpr const char *kLibrary = QX_FIREFOX_LIBRARY;
constexpr CLSID kClsid = MakeGuid("CC55BC84-20D2-417C-9C66-3A5087C6C93C");
constexpr IID kInterface = MakeGuid("75E37F13-7F37-48A5-9818-E6B52CCB5FAE");

// Registration brackets each test: SetUp puts the library's class where COM looks it up, and
// TearDown takes it out before the base fixture ends.
class FirefoxClassInfoTest : public testing_fake_sp::FakeServerProgramTest {
protected:
    void SetUp() override
    {
        FakeServerProgramTest::SetUp();
        for (const char *hive : {"HKLM", "HKCU"})
            testing_support::SeedRegistry(std::string("[") + hive +
                                          "\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"20.0.29\"\n");
        // Must come before the test body, since CoCreateInstance finds the library by its CLSID in
        // the registry; a failure here ends the test before its body runs.
        ASSERT_EQ(testing_support::CallLibraryExport(kLibrary, "DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        testing_support::CallLibraryExport(kLibrary, "DllUnregisterServer");
        FakeServerProgramTest::TearDown();
    }
};

// A null BSTR reads as "<null>", so a missing text fails differently from an empty one.
std::string Text(BSTR text) { return text ? BstrToUtf8(text) : "<null>"; }

TEST_F(FirefoxClassInfoTest, TheObjectGivesItsCoclassWhoseDefaultInterfaceReachesTheServer)
{
    CComPtr<IProvideClassInfo> provider;
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_ALL, IProvideClassInfo::Iid,
                               reinterpret_cast<void **>(&provider)),
              S_OK);
    EXPECT_EQ(provider->GetClassInfo(nullptr), E_POINTER);
    CComPtr<ITypeInfo> coclass;
    ASSERT_EQ(provider->GetClassInfo(&coclass), S_OK);

    // The type information owns this structure: each GetTypeAttr is paired with ReleaseTypeAttr on
    // the same ITypeInfo, after the last field is read. The pointer is reused for the interface
    // below.
    TYPEATTR *attributes = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    EXPECT_EQ(attributes->guid, kClsid);
    EXPECT_EQ(attributes->cImplTypes, 1);
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    coclass->ReleaseTypeAttr(attributes);
    CComBSTR name, help;
    ASSERT_EQ(coclass->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), "CQXTBProxyFireFox");
    EXPECT_EQ(Text(help), "QXTBProxyFireFox Class");
    CComPtr<ITypeLib> library;
    // Starts at a value the library cannot give, so the check on 1 proves the call wrote it.
    // Indexes count from 0: the interface is 0, the coclass 1.
    UINT index = 99;
    ASSERT_EQ(coclass->GetContainingTypeLib(&library, &index), S_OK);
    EXPECT_STREQ(library->Library().name, "QXTBProxyFFLib");
    EXPECT_EQ(library->Library().libid, MakeGuid("4D8D96D2-E7F9-4038-BF24-8B10E7D8AA63"));
    EXPECT_EQ(index, 1u) << "after the library's one interface";

    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
    // Equality, not a bit test: the interface is the default one and carries no other flag, such
    // as source or restricted.
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    HREFTYPE reference = 0;
    // The reference has meaning only for the type information that gave it, so coclass must also
    // resolve it.
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &reference), S_OK);
    CComPtr<ITypeInfo> implemented;
    ASSERT_EQ(coclass->GetRefTypeInfo(reference, &implemented), S_OK);
    ASSERT_EQ(implemented->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, kInterface);
    EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attributes->cFuncs, 58);
    implemented->ReleaseTypeAttr(attributes);
    ASSERT_EQ(implemented->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), "IQXTBProxyFireFox");
    EXPECT_EQ(Text(help), "IQXTBProxyFireFox Interface");

    // The interface the class names is the object's: its Connect, called through the type
    // information, hooks the object to the server process.
    CComPtr<IUnknown> object;
    ASSERT_EQ(provider->QueryInterface(kInterface, reinterpret_cast<void **>(&object)), S_OK);
    // GetIDsOfNames takes pointers to non-const text, hence a string with its own buffer, which
    // must outlive names.
    std::u16string connect = u"Connect";
    LPOLESTR names[] = {connect.data()};
    MEMBERID dispid = 0;
    ASSERT_EQ(implemented->GetIDsOfNames(names, 1, &dispid), S_OK);
    DISPPARAMS none{};
    CComVariant result;
    // Creating the object has not connected it, so the count of 1 below comes from Connect.
    ASSERT_EQ(m_control.SinkCount(), 0);
    ASSERT_EQ(implemented->Invoke(object.p(), dispid, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(m_control.SinkCount(), 1);

    // object and provider are references to one object, so both must go; coclass and implemented
    // are still held here and do not keep it connected.
    object.Release();
    provider.Release(); // the last release disconnects
    EXPECT_EQ(m_control.SinkCount(), 0);
}

} // namespace
} // namespace firefox_class_info_test
