#include "tests/platform/com/ComTestHelpers.h"

#include "testing/support/Exports.h"
#include "testing/support/StateRootFixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace com_test;

constexpr IID kProbeIid = MakeGuid("3F1B6C2A-7D4E-4A90-8B1C-6E2F0A9D5B01");
constexpr GUID kProbeRecord = MakeGuid("3F1B6C2A-7D4E-4A90-8B1C-6E2F0A9D5B02");
constexpr GUID kProbeLibrary = MakeGuid("3F1B6C2A-7D4E-4A90-8B1C-6E2F0A9D5B03");

// Stand-ins for two modules' handles: registrations only keep them.
HMODULE const kModuleA = reinterpret_cast<HMODULE>(0x10000);
HMODULE const kModuleB = reinterpret_cast<HMODULE>(0x20000);

struct SProbeRecord {
    BSTR name;
    LONG number;
};

// Declarations 0 and 1 of each kind are identical (separate objects, as two modules carry
// them); declaration 2 differs.
SInterfaceTable ProbeTable(int which)
{
    std::vector<SMethodEntry> methods{DispEvent("First", 1, {VT_BSTR})};
    if (which != 2)
        methods.push_back(DispEvent("Second", 2, {VT_I4}));
    return SInterfaceTable{kProbeIid, "IProbe", true, methods};
}
const SInterfaceTable *Tables()
{
    static const SInterfaceTable tables[3] = {ProbeTable(0), ProbeTable(1), ProbeTable(2)};
    return tables;
}

SRecordDescription ProbeRecord(int which)
{
    return SRecordDescription{kProbeRecord,
                              "SProbeRecord",
                              sizeof(SProbeRecord),
                              {QX_RECORD_FIELD(SProbeRecord, name, VT_BSTR),
                               QX_RECORD_FIELD(SProbeRecord, number, which == 2 ? VT_UI4 : VT_I4)}};
}
const SRecordDescription *Records()
{
    static const SRecordDescription records[3] = {ProbeRecord(0), ProbeRecord(1), ProbeRecord(2)};
    return records;
}

STypeLibrary ProbeLibrary(int which)
{
    return STypeLibrary{kProbeLibrary, 1, which == 2 ? WORD(1) : WORD(0), "ProbeLib", "Probe library", {}, {}};
}
const STypeLibrary *Libraries()
{
    static const STypeLibrary libraries[3] = {ProbeLibrary(0), ProbeLibrary(1), ProbeLibrary(2)};
    return libraries;
}

// Proxy classes: each factory notes that it was the one asked.
int g_factoryUsed = -1;
class CProbe final : public CComObjectRoot<IUnknown> {};
template <int Which> IUnknown *ProbeFactory(std::shared_ptr<IRpcChannel>)
{
    g_factoryUsed = Which;
    return new CProbe;
}
const ProxyFactory kFactories[3] = {&ProbeFactory<0>, &ProbeFactory<1>, &ProbeFactory<2>};

template <class T> int IndexOf(const T *found, const T *declarations)
{
    for (int i = 0; i < 3; ++i)
        if (found == &declarations[i])
            return i;
    return -1;
}

struct SKind {
    const char *name;
    std::function<bool(HMODULE, int)> declare;
    std::function<int()> serving; // which declaration serves, -1 for none
};

const std::vector<SKind> &Kinds()
{
    static const std::vector<SKind> kinds{
    {"interface", [](HMODULE m, int w) { return RegisterModuleInterfaceTable(m, &Tables()[w]); },
     [] { return IndexOf(FindInterfaceTable(kProbeIid), Tables()); }},
    {"record", [](HMODULE m, int w) { return RegisterModuleRecordDescription(m, &Records()[w]); },
     [] { return IndexOf(FindRecordDescription(kProbeRecord), Records()); }},
    {"type library", [](HMODULE m, int w) { return RegisterModuleTypeLibrary(m, &Libraries()[w]); },
     [] {
         CComPtr<ITypeLib> library;
         if (FAILED(LoadRegTypeLib(kProbeLibrary, 1, 0, LOCALE_USER_DEFAULT, &library)))
             return -1;
         return IndexOf(&library->Library(), Libraries());
     }},
    {"proxy class", [](HMODULE m, int w) { return RegisterModuleProxyFactory(m, kProbeIid, kFactories[w], &Tables()[w]); },
     [] {
         g_factoryUsed = -1;
         CComPtr<IUnknown> proxy;
         CreateProxy(nullptr, kProbeIid, reinterpret_cast<void **>(&proxy));
         return g_factoryUsed;
     }},
    };
    return kinds;
}

TEST(ModuleRegistrationsTest, IdenticalDeclarationsAreCountedAndADifferingOneIsRefused)
{
    for (const auto &kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        ASSERT_EQ(kind.serving(), -1);
        EXPECT_TRUE(kind.declare(kModuleA, 0));
        EXPECT_TRUE(kind.declare(kModuleA, 1)) << "a module's second identical declaration changes nothing";
        EXPECT_TRUE(kind.declare(kModuleB, 1));
        EXPECT_EQ(kind.serving(), 0) << "the first module's declaration serves";

        testing::internal::CaptureStderr();
        EXPECT_FALSE(kind.declare(kModuleB, 2));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("refused"), std::string::npos) << log;
        EXPECT_NE(log.find(kind.name), std::string::npos) << log;
        EXPECT_EQ(kind.serving(), 0) << "the first stays";

        WithdrawModuleRegistrations(kModuleA);
        EXPECT_EQ(kind.serving(), 1) << "the other module's identical declaration serves on";
        WithdrawModuleRegistrations(kModuleB);
        EXPECT_EQ(kind.serving(), -1);
    }
}

TEST(ModuleRegistrationsTest, AModulesClassObjectsGoWithIt)
{
    CComThread com;
    CComPtr<IClassFactory> factory;
    factory.Attach(CreateClassFactory(&CreateTestObject, false));
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterModuleClassObject(kModuleA, CLSID_TestObject, factory, CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    CComPtr<ITestObject> object;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, ITestObject::Iid,
                               reinterpret_cast<void **>(&object)),
              S_OK);

    WithdrawModuleRegistrations(kModuleB);
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, ITestObject::Iid,
                               reinterpret_cast<void **>(&object)),
              S_OK);
    WithdrawModuleRegistrations(kModuleA);
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, ITestObject::Iid,
                               reinterpret_cast<void **>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG) << "already revoked";
}

// The test in-process server registers the test type library as its own declaration.
class InprocUnloadTest : public testing_support::StateRootTest {
protected:
    InprocUnloadTest()
    {
        const HMODULE library = LoadLibraryA(QX_COM_TEST_INPROC);
        auto registerServer = GetProcAddressAs<HRESULT (*)()>(library, "DllRegisterServer");
        EXPECT_TRUE(registerServer && registerServer() == S_OK);
        FreeLibrary(library);
        // When this program declares the test types too (an earlier test of the same run), its
        // declaration serves before the library's.
        m_program = ServingModule() == ThisModuleHandle() ? ThisModuleHandle() : nullptr;
    }

    static HMODULE ServingModule() { return ModuleOfAddress(FindInterfaceTable(ITestObject::Iid)); }
    static bool IsLoaded() { return GetModuleHandleA(QX_COM_TEST_INPROC) != nullptr; }

    CComThread m_com;
    HMODULE m_program = nullptr;
};

TEST_F(InprocUnloadTest, CoFreeUnusedLibrariesUnloadsOnlyAnUnusedLibraryAndWithdrawsItsDeclarations)
{
    ASSERT_FALSE(IsLoaded()) << "FreeLibrary unloaded it";
    EXPECT_EQ(ServingModule(), m_program) << "its declarations went with it";

    CComPtr<ITestObject> object;
    ASSERT_EQ(CoCreateInstance(CLSID_TestInprocObject, nullptr, CLSCTX_INPROC_SERVER, ITestObject::Iid,
                               reinterpret_cast<void **>(&object)),
              S_OK);
    const HMODULE library = GetModuleHandleA(QX_COM_TEST_INPROC);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(ServingModule(), m_program ? m_program : library);

    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded()) << "DllCanUnloadNow answered S_FALSE";
    LONG sum = 0;
    EXPECT_EQ(object->Add(1, 2, &sum), S_OK);

    object.Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded());
    EXPECT_EQ(ServingModule(), m_program);
    if (!m_program) {
        CComPtr<ITypeLib> typeLibrary;
        EXPECT_EQ(LoadRegTypeLib(LIBID_ComTestLib, 1, 0, LOCALE_USER_DEFAULT, &typeLibrary), TYPE_E_LIBNOTREGISTERED);
    }

    // The next creation loads it again.
    ASSERT_EQ(CoCreateInstance(CLSID_TestInprocObject, nullptr, CLSCTX_INPROC_SERVER, ITestObject::Iid,
                               reinterpret_cast<void **>(&object)),
              S_OK);
    EXPECT_TRUE(IsLoaded());
    EXPECT_EQ(object->Add(2, 2, &sum), S_OK);
    EXPECT_EQ(sum, 4);
}

TEST_F(InprocUnloadTest, AHostsOwnDlcloseWithdrawsTheLibrarysDeclarations)
{
    void *library = dlopen(QX_COM_TEST_INPROC, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(dlsym(library, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_TestInprocObject, IClassFactory::Iid, reinterpret_cast<void **>(&factory)), S_OK);
    factory.Release();
    EXPECT_EQ(ServingModule(), m_program ? m_program : ModuleOfAddress(reinterpret_cast<const void *>(getClassObject)));

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_FALSE(IsLoaded());
    EXPECT_EQ(ServingModule(), m_program);
    if (const SInterfaceTable *table = FindInterfaceTable(ITestObject::Iid)) {
        EXPECT_STREQ(table->name, "ITestObject"); // readable: never the unloaded library's
    }
}

TEST(ExportsTest, TheTestInprocServerExportsItsList)
{
    testing_support::ExpectExportsMatchList(QX_COM_TEST_INPROC,
                                            QX_SOURCE_DIR "/tests/platform/com/support/TestInprocServer.exports");
}

} // namespace
