// The Outlook add-in library as Outlook meets it: registered into the user's classes by its own
// DllRegisterServer, created through COM, unloaded by CoFreeUnusedLibraries with what it declared.
// This program links none of the add-in's code: all of it comes from the library.
#include "server_process/contract/IQXSP.h"

#include "platform/com/CoApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/Proxy.h"
#include "platform/com/TypeLib.h"
#include "platform/registry/Registry.h"
#include "testing/bus/BusFixture.h"
#include "testing/support/Exports.h"
#include "testing/support/LibraryChecks.h"

#include <gtest/gtest.h>

#include <string>

namespace ol_library_test {

// Three of these identifiers also appear as text in the registry tests below (library 653D3733,
// class DD986421, interface CD8A858D). The two spellings have to change together, since nothing
// derives one from the other.
constexpr GUID kLibid = MakeGuid("653D3733-116F-441D-BBC8-FAB216A61A18");
constexpr CLSID kClsid = MakeGuid("DD986421-023A-4079-B10F-966F7E6C2586");
constexpr IID kIid = MakeGuid("CD8A858D-70AA-4C25-B010-F677F793B535");
constexpr IID kEventsIid = MakeGuid("F01B668A-458E-4755-8F0E-F9F57F1E0DDD");

// Tells an absent key apart from two other results the tables expect: "<no value>" for a key that
// exists without the value asked for, and "" for a value that exists and is empty, as with AppID.
const char *const kMissing = "<missing>";

// A value of a key below `root` (the default value for a null name); kMissing without the key.
std::string Value(HKEY root, const std::string &path, const char *name = nullptr)
{
    return testing_support::RegistryText(root, path, name);
}

// The library is not left loaded by a call: the tests check IsLoaded() straight afterwards and
// expect false. A test that needs the library's code or declarations for longer has to load it
// itself.
HRESULT CallExport(const char *name) { return testing_support::CallLibraryExport(QX_OUTLOOK_ADDIN_LIBRARY, name); }

// GetModuleHandleA adds no reference to the module, so asking does not keep the library loaded and
// cannot disturb the unloading checks.
bool IsLoaded() { return GetModuleHandleA(QX_OUTLOOK_ADDIN_LIBRARY) != nullptr; }

class OutlookAddinLibraryTest : public qxsp_test::BusFixture {};

// One table serves three checks: each value is in the user's classes after registering, is absent
// from the machine's classes, and its key is gone after unregistering. A new registry entry
// therefore needs only a new row.
TEST_F(OutlookAddinLibraryTest, RegistersItsClassAndTypeLibraryInTheUsersClassesAndRemovesThem)
{
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    const std::string module = QX_OUTLOOK_ADDIN_LIBRARY;
    const std::string clsid = "CLSID\\{DD986421-023A-4079-B10F-966F7E6C2586}";
    // The last part is the type library's version, the same 1.0 that LoadRegTypeLib is asked for
    // as major 1 and minor 0 in the tests below.
    const std::string typeLib = "TypeLib\\{653D3733-116F-441D-BBC8-FAB216A61A18}\\1.0";
    struct SValue {
        std::string key;
        const char *name;
        std::string expected;
    };
    // The ids lead to one another: CalVora.QXTBProxy2 names its current version in CurVer, that
    // versioned name gives the CLSID, and the CLSID key points back to both names. Changing one
    // row usually means changing its counterparts.
    const std::vector<SValue> values{
        {"CalVora.QXTBProxy2.1", nullptr, "QXTBProxy2 Class"},
        {"CalVora.QXTBProxy2.1\\CLSID", nullptr, "{DD986421-023A-4079-B10F-966F7E6C2586}"},
        {"CalVora.QXTBProxy2", nullptr, "QXTBProxy2 Class"},
        {"CalVora.QXTBProxy2\\CLSID", nullptr, "{DD986421-023A-4079-B10F-966F7E6C2586}"},
        {"CalVora.QXTBProxy2\\CurVer", nullptr, "CalVora.QXTBProxy2.1"},
        {clsid, nullptr, "QXTBProxy2 Class"},
        {clsid, "AppID", ""},
        {clsid + "\\ProgID", nullptr, "CalVora.QXTBProxy2.1"},
        {clsid + "\\VersionIndependentProgID", nullptr, "CalVora.QXTBProxy2"},
        {clsid + "\\Programmable", nullptr, "<no value>"},
        {clsid + "\\InprocServer32", nullptr, module},
        {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsid + "\\TypeLib", nullptr, "{653D3733-116F-441D-BBC8-FAB216A61A18}"},
        {typeLib, nullptr, "QX_Vst_OL 1.0 Type Library"},
        {typeLib + "\\0\\win64", nullptr, module},
        {"Interface\\{CD8A858D-70AA-4C25-B010-F677F793B535}\\TypeLib", nullptr,
         "{653D3733-116F-441D-BBC8-FAB216A61A18}"},
    };
    // Both hives are read for each row, so an entry written for the whole machine fails the test
    // even when the user's copy is right.
    for (const SValue &value : values) {
        EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Classes\\" + value.key, value.name), value.expected)
            << value.key << " " << (value.name ? value.name : "(default)");
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + value.key, value.name), kMissing)
            << value.key;
    }

    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    // The value's name is left out on purpose: kMissing stands for an absent key, so this demands
    // that the whole key has gone and not merely one value in it. The row for ThreadingModel, for
    // example, asks here for the InprocServer32 key itself.
    for (const SValue &value : values)
        EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Classes\\" + value.key), kMissing) << value.key;
    EXPECT_FALSE(IsLoaded());
}

// Writes a default value under HKCU, creating the key.
void WriteUserValue(const std::string &path, const std::string &text)
{
    HKEY key = nullptr;
    // A fatal assertion in a helper returns from the helper only. The calling test runs on,
    // already marked as failed.
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The size of a REG_SZ value counts the terminating null, so "kept" is written as 5 bytes.
    RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// A DWORD value under HKCU; -1 when it is missing or of another type.
long long UserDword(const std::string &path, const char *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    // The size passed in is the room available, 4 bytes. A longer value makes the query fail
    // instead of being cut short, and so ends as -1.
    DWORD data = 0, size = sizeof data, type = 0;
    const LONG status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&data), &size);
    RegCloseKey(key);
    // The wider return type keeps -1 apart from all real data: a stored 0xFFFFFFFF comes back as
    // 4294967295.
    return status == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(data) : -1;
}

TEST_F(OutlookAddinLibraryTest, RegistersTheAddInClassItsOutlookKeyAndAppIdAndRemovesOnlyThose)
{
    // What other programs keep beside the library's entries: the server's application id, another
    // add-in, a value on the AppID key itself.
    const std::string classes = "Software\\Classes\\";
    const std::string serverAppId = classes + "AppID\\{A1B2C3D4-0000-4000-8000-000000000001}";
    const std::string addins = "Software\\Microsoft\\Office\\Outlook\\Addins";
    // Planted before registering, so that both steps, registering and unregistering, have the
    // chance to damage them. They are read again at the end.
    WriteUserValue(serverAppId, "QX_Vst_Ent_SP");
    WriteUserValue(classes + "AppID", "kept");
    WriteUserValue(addins + "\\Other.Addin", "other");

    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    const std::string module = QX_OUTLOOK_ADDIN_LIBRARY;
    const std::string clsid = classes + "CLSID\\{5A3DD819-0214-4C82-8536-7D911E22ADA0}";
    const std::string addin = addins + "\\KiRoOL.kiRoOLAddin";
    struct SValue {
        std::string key; // below HKCU
        const char *name;
        std::string expected;
    };
    // Keys are given in full below HKCU here, because the Outlook entry lies outside
    // Software\Classes. This class also differs from the proxy class in having no ThreadingModel
    // value, and the row for it makes sure of that.
    const std::vector<SValue> written{
        {classes + "KiRoOL.kiRoOLAddin.1", nullptr, "kiRoOLAddin Class"},
        {classes + "KiRoOL.kiRoOLAddin.1\\CLSID", nullptr, "{5A3DD819-0214-4C82-8536-7D911E22ADA0}"},
        {classes + "KiRoOL.kiRoOLAddin", nullptr, "kiRoOLAddin Class"},
        {classes + "KiRoOL.kiRoOLAddin\\CLSID", nullptr, "{5A3DD819-0214-4C82-8536-7D911E22ADA0}"},
        {classes + "KiRoOL.kiRoOLAddin\\CurVer", nullptr, "KiRoOL.kiRoOLAddin.1"},
        {clsid, nullptr, "kiRoOLAddin Class"},
        {clsid + "\\ProgID", nullptr, "KiRoOL.kiRoOLAddin.1"},
        {clsid + "\\VersionIndependentProgID", nullptr, "KiRoOL.kiRoOLAddin"},
        {clsid + "\\Programmable", nullptr, "<no value>"},
        {clsid + "\\InprocServer32", nullptr, module},
        {clsid + "\\InprocServer32", "ThreadingModel", "<no value>"},
        {clsid + "\\TypeLib", nullptr, "{653D3733-116F-441D-BBC8-FAB216A61A18}"},
        {classes + "AppID\\QX_Vst_OL.DLL", "AppID", ""},
        {addin, "FriendlyName", "Telephony Toolbar"},
        {addin, "Description", "Telephony Toolbar"},
        // The proxy class (script 114) comes with them.
        {classes + "CalVora.QXTBProxy2", nullptr, "QXTBProxy2 Class"},
    };
    for (const SValue &value : written)
        EXPECT_EQ(Value(HKEY_CURRENT_USER, value.key, value.name), value.expected)
            << value.key << " " << (value.name ? value.name : "(default)");
    // The two DWORDs are checked apart from the table, whose expected values are text. For Office
    // a LoadBehavior of 3 means that the add-in is loaded at startup.
    EXPECT_EQ(UserDword(addin, "LoadBehavior"), 3);
    EXPECT_EQ(UserDword(addin, "CommandLineSafe"), 0);
    // The text planted on the AppID key shows whether registering with an empty application id
    // wrote to the parent key instead of to a key below it.
    EXPECT_EQ(Value(HKEY_CURRENT_USER, classes + "AppID"), "kept") << "the empty application id names no key";
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{5A3DD819-0214-4C82-8536-7D911E22ADA0}"),
              kMissing);

    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    // The add-in's own key below Addins is among these rows, so it must go completely,
    // LoadBehavior and CommandLineSafe with it.
    for (const SValue &value : written)
        EXPECT_EQ(Value(HKEY_CURRENT_USER, value.key), kMissing) << value.key;
    // Shared parents must outlive the library's entries. The Addins key is expected to exist
    // still, with no default value, which a missing key would not satisfy.
    const std::vector<SValue> kept{
        {serverAppId, nullptr, "QX_Vst_Ent_SP"},
        {classes + "AppID", nullptr, "kept"},
        {addins + "\\Other.Addin", nullptr, "other"},
        {addins, nullptr, "<no value>"},
    };
    for (const SValue &value : kept)
        EXPECT_EQ(Value(HKEY_CURRENT_USER, value.key, value.name), value.expected) << value.key;
    EXPECT_FALSE(IsLoaded());
}

TEST_F(OutlookAddinLibraryTest, ItsTypeLibraryDescribesTheRibbonCallbacksOfTheAddInUnderTheirDispids)
{
    // Loaded directly and not through CallExport, so that the library stays in the process for the
    // whole test. The interface tables it declares go when it is unloaded.
    const HMODULE loaded = LoadLibraryA(QX_OUTLOOK_ADDIN_LIBRARY);
    ASSERT_NE(loaded, nullptr);
    const auto registerServer = GetProcAddressAs<HRESULT (*)()>(loaded, "DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    {
        // The inner block releases the type library, the type information and the strings before
        // the library is unregistered and freed below.
        CComPtr<ITypeLib> library;
        ASSERT_EQ(LoadRegTypeLib(kLibid, 1, 0, 0, &library), S_OK);
        CComPtr<ITypeInfo> info;
        ASSERT_EQ(library->GetTypeInfoOfGuid(MakeGuid("C192BA69-91C5-4203-89D4-3FA2F2FAA49F"), &info), S_OK);
        CComBSTR name, doc;
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(std::u16string(name.m_str), u"IkiRoOLAddin");
        EXPECT_EQ(std::u16string(doc.m_str), u"IkiRoOLAddin Interface");
        // InterfaceTable is not part of the standard ITypeInfo. It gives the platform's own
        // description of the interface, where the types of parameters and results can be compared
        // directly.
        const SInterfaceTable *table = info->InterfaceTable();
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(table->dispatchOnly) << "dual";

        struct SCallback {
            std::u16string name;
            DISPID dispid;
            VARTYPE retval; // VT_EMPTY: none
        };
        const std::vector<SCallback> callbacks{
            {u"DialHome", 1, VT_EMPTY},
            {u"DialBusiness", 2, VT_EMPTY},
            {u"DialMobile", 3, VT_EMPTY},
            {u"Ribbon_OnLoad", 4, VT_EMPTY},
            {u"GetEnabledHome", 5, VT_BOOL},
            {u"GetEnabledBusiness", 6, VT_BOOL},
            {u"GetEnabledMobile", 7, VT_BOOL},
            {u"GetImageHome", 8, VT_DISPATCH},
            {u"GetImageBusiness", 9, VT_DISPATCH},
            {u"GetImageMobile", 10, VT_DISPATCH},
        };
        // With the loop below this makes the match exact: ten different dispids are each found and
        // the table holds ten methods, so there is no room for an undeclared extra one.
        EXPECT_EQ(table->methods.size(), callbacks.size());
        for (const SCallback &callback : callbacks) {
            // A copy, because GetIDsOfNames takes pointers to writable text and the row is const.
            std::u16string text = callback.name;
            LPOLESTR names[] = {text.data()};
            MEMBERID dispid = 0;
            EXPECT_EQ(info->GetIDsOfNames(names, 1, &dispid), S_OK);
            EXPECT_EQ(dispid, callback.dispid) << std::string(text.begin(), text.end());
            const SMethodEntry *method = table->Find(callback.dispid, DISPATCH_METHOD);
            ASSERT_NE(method, nullptr);
            // The result is described apart from the parameters: GetEnabledHome, dispid 5, has the
            // one parameter VT_DISPATCH and the result VT_BOOL, although a C++ caller passes an
            // out pointer for it.
            EXPECT_EQ(method->params, std::vector<VARTYPE>{VT_DISPATCH})
                << method->name << ": the ribbon's control";
            EXPECT_EQ(method->retval, callback.retval) << method->name;
        }
    }
    const auto unregisterServer =
        GetProcAddressAs<HRESULT (*)()>(loaded, "DllUnregisterServer");
    ASSERT_NE(unregisterServer, nullptr);
    EXPECT_EQ(unregisterServer(), S_OK);
    // Comes last, because unregisterServer points into the library's code.
    FreeLibrary(loaded);
}

TEST_F(OutlookAddinLibraryTest, ItsProxyComesThroughCOMAndTheLibraryUnloadsWithWhatItDeclared)
{
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    // Without this the later IsLoaded() would prove nothing: it has to be the creation through COM
    // that brings the library in.
    ASSERT_FALSE(IsLoaded());
    CComPtr<IDispatch> proxy;
    ASSERT_EQ(
        CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, kIid, reinterpret_cast<void **>(&proxy)),
        S_OK);
    EXPECT_TRUE(IsLoaded());
    std::u16string name = u"GetUserName";
    LPOLESTR names[] = {name.data()};
    DISPID dispid = 0;
    EXPECT_EQ(proxy->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, 3);
    CComVariant user;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // S_FALSE counts as success for SUCCEEDED, so a caller that wants to know whether it got a
    // user name has to compare with S_OK.
    EXPECT_EQ(proxy->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &none, &user, nullptr, nullptr), S_FALSE)
        << "not connected";

    // The library's declarations serve while it is loaded.
    ASSERT_NE(FindInterfaceTable(kIid), nullptr);
    EXPECT_NE(FindInterfaceTable(kEventsIid), nullptr);
    CComPtr<ITypeLib> library;
    EXPECT_EQ(LoadRegTypeLib(kLibid, 1, 0, 0, &library), S_OK);
    // Released first, so that the proxy alone is the reason for the library to stay at the next
    // check.
    library.Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded()) << "a library in use stays";

    proxy.Release();
    // Releasing the last object does not unload anything by itself. The library goes when
    // CoFreeUnusedLibraries finds it no longer in use.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded());
    EXPECT_EQ(FindInterfaceTable(kIid), nullptr);
    EXPECT_EQ(FindInterfaceTable(kEventsIid), nullptr);
    // The library was not unregistered, so its registry entries are still there. Loading the type
    // library fails all the same, because its description went with the library.
    EXPECT_EQ(LoadRegTypeLib(kLibid, 1, 0, 0, &library), TYPE_E_LIBNOTREGISTERED);
    CComPtr<IUnknown> unmarshalled;
    EXPECT_EQ(CreateProxy(nullptr, kIid, reinterpret_cast<void **>(&unmarshalled)), E_NOINTERFACE)
        << "its proxy class has gone";
    // The contract, which the library brought in, stays and answers.
    const SInterfaceTable *contract = FindInterfaceTable(IID_IQXSP);
    ASSERT_NE(contract, nullptr);
    EXPECT_STREQ(contract->name, "IQXSP");
    EXPECT_NE(FindInterfaceTable(DIID__IQXSPEvents), nullptr);

    // A new creation loads it again.
    ASSERT_EQ(
        CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, kIid, reinterpret_cast<void **>(&proxy)),
        S_OK);
    // The declarations are made anew each time the library is loaded, so an unload and a reload
    // leave the process as a first load does.
    EXPECT_NE(FindInterfaceTable(kIid), nullptr);
    proxy.Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded());
}

TEST_F(OutlookAddinLibraryTest, ExportsTheFourFunctionsOfAnInProcessServerAndNothingElse)
{
    // The expected names are kept in the list file, so a deliberate change to the exports has to
    // be made there too.
    testing_support::ExpectExportsMatchList(QX_OUTLOOK_ADDIN_LIBRARY, QX_SOURCE_DIR
                                            "/outlook_addin/library/QX_Vistrel_Enterprise_OL.exports");
}

} // namespace ol_library_test
