// The two toolbar libraries as the browser and a user meet them: what their own DllRegisterServer
// does without the installer's access to the machine keys, their class objects through COM, what
// keeps each loaded and their exports. This program links none of the toolbars' code.
#include "hosts/browser/BrowserHost.h"
#include "platform/browser/SiteInterfaces.h"
#include "platform/com/CoApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/registry/Registry.h"
#include "testing/bus/BusFixture.h"
#include "testing/support/Exports.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/RunProgram.h"
#include "testing/support/StoredVersionCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ie_library_test {

// Class id of the proxy, which both libraries serve and register; after each registration its
// TypeLib key names the library registered last.
constexpr CLSID kProxyClsid = MakeGuid("7C85CD78-B9A8-4FA2-BA42-92666F90150E");

// What Value gives when the key itself is absent. A key that exists without the asked value reads
// "<no value>" instead, and the tests below rely on the difference.
const char *const kMissing = "<missing>";

// What the tests expect of one toolbar library. The strings are literals or build settings, so the
// plain pointers stay valid for the whole run.
struct SLibrary {
    const char *path;
    const char *exportList;
    const char *band;    // braced class id
    const char *display; // as the helper objects' key spells it
    CLSID bandClsid;
    // The same id as `display`. Class keys are built from this one through GuidToString, so their
    // letter case may differ from the spelling in the helper objects' key.
    CLSID displayClsid;
    const char *bandProgId;
    const char *displayProgId;
    // Default value of both class id keys and of the helper object's versioned ProgID; the band's
    // versioned ProgID reads `bandClass` instead.
    const char *description;
    const char *bandClass;    // the band ProgIDs' description
    // Its first character also chooses the expected registry type: an empty text ends at once and
    // means REG_BINARY, any other text means REG_SZ.
    const char *toolbarValue; // what the toolbar key's value reads after installation
    const char *libid;
    const char *libraryHelp;
    // The band's and the helper object's own dual interfaces: IID, name, help string.
    struct SInterface {
        IID iid;
        const char16_t *name;
        const char16_t *help;
    } bandInterface, displayInterface;
};

// The services library is entry 0 and the call-control library entry 1. Some tests pick them by
// index, so the order matters; new entries belong at the end.
const std::vector<SLibrary> &Libraries()
{
    static const std::vector<SLibrary> libraries{
        {QX_IE_S_LIBRARY,
         QX_SOURCE_DIR "/ie_toolbars/services/library/QX_Vistrel_Enterprise_IE_S.exports",
         "{F10D927F-D3DF-4734-98AB-DD258253F5FD}",
         "{431A60E6-675F-4b9f-B3F0-66E0FECC8B34}",
         MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD"),
         MakeGuid("431A60E6-675F-4B9F-B3F0-66E0FECC8B34"),
         "KiRoIEServices.kiRoIEServicesBar",
         "KiRoIEServices.kiRoIEServicesToolbarDisplay",
         "Telephony Toolbar Services",
         "kiRoIEServicesBar Class",
         "",
         "{59F564D4-8445-4D13-836D-9EC3F05B20FC}",
         "kiRoIEServices 1.0 Type Library",
         {MakeGuid("EF5FEE74-A0DF-4F26-B24C-41984E872716"), u"IkiRoIEServicesBar",
          u"IkiRoIEServicesBar Interface"},
         {MakeGuid("61C67752-3EA4-4553-8365-BC7BA69545B7"), u"IkiRoIEServicesToolbarDisplay",
          u"IIESBar helper Interface"}},
        {QX_IE_CC_LIBRARY,
         QX_SOURCE_DIR "/ie_toolbars/call_control/library/QX_Vistrel_Enterprise_IE_CC.exports",
         "{6F6690B9-C5DB-4F08-8833-F2EF4DEE956B}",
         "{8F1FF1A7-C048-4d6b-B052-56E42CE427CB}",
         MakeGuid("6F6690B9-C5DB-4F08-8833-F2EF4DEE956B"),
         MakeGuid("8F1FF1A7-C048-4D6B-B052-56E42CE427CB"),
         "KiRoIECallControl.kiRoIECallControlBar",
         "KiRoIECallControl.kiRoIECallControlToolbarDisplay",
         "Telephony Toolbar Call Control",
         "kiRoIECallControlBar Class",
         "Telephony Toolbar Call Control",
         "{9EFFDB6B-ABB2-494E-8A89-C9DE1304D198}",
         "kiRoIECallControl 1.0 Type Library",
         {MakeGuid("A7CF1CBA-76CA-4B48-AE8D-201C7B5D6601"), u"IkiRoIECallControlBar",
          u"IkiRoIECallControlBar Interface"},
         {MakeGuid("51D1FA44-F744-4796-B662-580DFA2F0D1C"), u"IkiRoIECallControlToolbarDisplay",
          u"IIECCBar helper Interface"}},
    };
    return libraries;
}

// A value of a key below `root` (the default value for a null name); kMissing without the key.
std::string Value(HKEY root, const std::string &path, const char *name = nullptr)
{
    return testing_support::RegistryText(root, path, name);
}

// The type of a value; REG_NONE without it.
DWORD TypeOf(HKEY root, const std::string &path, const char *name)
{
    // A failed open returns before there is a handle to close.
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REG_NONE;
    DWORD type = REG_NONE;
    // Null data and size pointers ask for the type alone. A failed query only resets `type`, so
    // that the key is closed on this path too.
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        type = REG_NONE;
    RegCloseKey(key);
    return type;
}

HRESULT CallExport(const char *path, const char *name) { return testing_support::CallLibraryExport(path, name); }

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void **);

// The pointer is good only while `module` stays loaded, so callers must finish with it before
// FreeLibrary.
GetClassObject ClassObjectExport(HMODULE module)
{
    return GetProcAddressAs<GetClassObject>(module, "DllGetClassObject");
}

// GetModuleHandleA adds no reference, so asking does not itself keep the library loaded.
bool IsLoaded(const SLibrary &library) { return GetModuleHandleA(library.path) != nullptr; }

class ToolbarLibrariesTest : public qxsp_test::BusFixture {};

// The installer step: the seed tool runs as a process of its own and can write the machine's keys,
// which a registration called inside this process is refused. `command` is "register" or
// "unregister".
testing_support::SProgramRun Seed(const char *command, const std::string &path)
{
    return testing_support::RunProgram({QX_REGISTRY_SEED_TOOL, command, path});
}

// Each library is registered, checked against a table of values and unregistered before the next
// one starts, so the second is checked without the first one's entries.
TEST_F(ToolbarLibrariesTest, TheInstallerStepWritesTheMachinesKeysAndUnregistrationLeavesNoBandValue)
{
    // Bands are listed here as values named by their braced class id, not as subkeys.
    const std::string toolbarKey = "Software\\Microsoft\\Internet Explorer\\Toolbar";
    const std::string helpers =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
    for (const SLibrary &library : Libraries()) {
        SCOPED_TRACE(library.path);
        const testing_support::SProgramRun run = Seed("register", library.path);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // Read below HKEY_LOCAL_MACHINE rather than through HKEY_CLASSES_ROOT, whose merged view
        // would also accept classes registered for the user alone.
        const std::string band = std::string("Software\\Classes\\CLSID\\") + library.band;
        const std::string display =
            std::string("Software\\Classes\\CLSID\\") + GuidToString(library.displayClsid);
        const std::string progIds = "Software\\Classes\\";
        // A null name reads the key's default value. The expected texts are std::string because
        // some are put together here: the services band's CurVer, for example, must read
        // "KiRoIEServices.kiRoIEServicesBar.1".
        const struct {
            std::string key;
            const char *name;
            std::string expected;
        } values[] = {
            {toolbarKey, library.band, library.toolbarValue},
            {helpers + library.display, "NoExplorer", "1"},
            {progIds + library.bandProgId + ".1", nullptr, library.bandClass},
            {progIds + library.bandProgId + "\\CurVer", nullptr, std::string(library.bandProgId) + ".1"},
            {progIds + library.displayProgId + "\\CLSID", nullptr, GuidToString(library.displayClsid)},
            {progIds + library.displayProgId + ".1", nullptr, library.description},
            {band, nullptr, library.description},
            {band + "\\ProgID", nullptr, std::string(library.bandProgId) + ".1"},
            {band + "\\InprocServer32", nullptr, library.path},
            {band + "\\InprocServer32", "ThreadingModel", "Apartment"},
            {band + "\\TypeLib", nullptr, library.libid},
            {display, nullptr, library.description},
            {display + "\\InprocServer32", nullptr, library.path},
            {"Software\\Classes\\CLSID\\{7C85CD78-B9A8-4FA2-BA42-92666F90150E}\\TypeLib", nullptr,
             library.libid},
            {std::string("Software\\Classes\\TypeLib\\") + library.libid + "\\1.0", nullptr,
             library.libraryHelp},
            {"Software\\Classes\\Interface\\" + GuidToString(library.bandInterface.iid) + "\\TypeLib",
             nullptr, library.libid},
            {"Software\\Classes\\Interface\\" + GuidToString(library.displayInterface.iid) + "\\TypeLib",
             nullptr, library.libid},
        };
        // EXPECT, not ASSERT, so one run reports every wrong value, each with its key and name.
        for (const auto &value : values)
            EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, value.key, value.name), value.expected)
                << value.key << " " << (value.name ? value.name : "(default)");
        // The services band's value stays empty binary; the call-control band's is its name.
        EXPECT_EQ(TypeOf(HKEY_LOCAL_MACHINE, toolbarKey, library.band),
                  *library.toolbarValue ? DWORD{REG_SZ} : DWORD{REG_BINARY});

        const testing_support::SProgramRun removal = Seed("unregister", library.path);
        EXPECT_EQ(removal.exitCode, 0) << removal.output;
        // The toolbar key itself outlives the removal and only the band's value goes, hence "<no
        // value>". The class key and the helper object's key are removed whole and read as
        // missing.
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, toolbarKey, library.band), "<no value>");
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, band), kMissing);
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, helpers + library.display), kMissing);
    }
}

// The GetBandInfo records of the band in the host's records, in order.
std::vector<std::string> BandInfos(const browser_host::CBrowserHost &host, const SLibrary &library)
{
    // The host's records pile up over all its windows, so the front of the result is the oldest
    // answer of this band and the back is the newest.
    std::vector<std::string> infos;
    for (const std::string &record : host.Records())
        if (record.find(std::string("GetBandInfo ") + GuidToString(library.bandClsid)) != std::string::npos)
            infos.push_back(record);
    return infos;
}

// Follows both libraries through two windows of one host: loaded and shown by the first, unloaded
// after it closes, then loaded again by the second with a different band mode.
TEST_F(ToolbarLibrariesTest, TheBrowserLoadsBothBarsFromTheRegistryShowsThemOnceAndUnloadsThemWhenClosed)
{
    // Both are registered before any window opens, because opening a window is what loads the bars
    // from the registry.
    for (const SLibrary &library : Libraries())
        ASSERT_EQ(Seed("register", library.path).exitCode, 0);
    browser_host::CBrowserHost host;
    const int first = host.OpenWindow();
    for (const SLibrary &library : Libraries()) {
        SCOPED_TRACE(library.path);
        EXPECT_TRUE(IsLoaded(library));
        const std::vector<std::string> infos = BandInfos(host, library);
        // Stops here on an empty list, since front() below needs an element.
        ASSERT_FALSE(infos.empty());
        // Minimum and maximum height are both 22, so the bar's height is fixed while its width
        // starts at 150.
        EXPECT_NE(infos.front().find("min=150x22 max=-1x22 integral=1x1"), std::string::npos)
            << infos.front();
        // 0x180 is 0x80 plus 0x100. The second window below expects 0x80 alone, so 0x100 is the
        // request for a new row, made only the first time the bar is shown.
        EXPECT_NE(infos.front().find("modes=0x180"), std::string::npos) << infos.front();
        // The layout can hold other bands too, so one visible entry with this class id is enough.
        bool shown = false;
        for (const browser_host::SLayoutBand &band : host.Layout(first))
            shown = shown || (band.clsid == library.bandClsid && band.visible);
        EXPECT_TRUE(shown);
    }
    ASSERT_TRUE(host.CloseWindow(first));
    // Closing the window lets go of the bars, but COM keeps their libraries mapped until this call
    // asks each one's DllCanUnloadNow and frees those that answer S_OK.
    CoFreeUnusedLibraries();
    for (const SLibrary &library : Libraries())
        EXPECT_FALSE(IsLoaded(library)) << library.path;

    // A new window loads them again; the bars were shown once, so no new row is asked.
    const std::size_t before = BandInfos(host, Libraries()[0]).size();
    const int second = host.OpenWindow();
    for (const SLibrary &library : Libraries()) {
        EXPECT_TRUE(IsLoaded(library)) << library.path;
        const std::vector<std::string> infos = BandInfos(host, library);
        // `before` counts the services band's records from the first window, so that band must
        // have gained at least one. The pointer comparison picks out entry 0; for the call-control
        // band a non-empty list is enough to make back() valid.
        ASSERT_GT(infos.size(), library.path == Libraries()[0].path ? before : 0u);
        // The newest record is the second window's. The text "modes=0x80" does not occur inside
        // "modes=0x180", so an answer that still asks for a new row fails here.
        EXPECT_NE(infos.back().find("modes=0x80"), std::string::npos) << infos.back();
    }
    ASSERT_TRUE(host.CloseWindow(second));
    CoFreeUnusedLibraries();
}

// Each bar's settings store carries this release's version rules: the bar a browser window loads
// for a user of another version resets or keeps that user's settings by them.
TEST_F(ToolbarLibrariesTest, EachBarKeepsOrCopiesTheUsersSettingsByThisReleasesVersionRules)
{
    using testing_support::SStoredVersionCase;
    for (const SLibrary &library : Libraries()) {
        SCOPED_TRACE(library.path);
        ASSERT_EQ(Seed("register", library.path).exitCode, 0);
        // One host serves all the cases of a library, with a new window for each case.
        browser_host::CBrowserHost host;
        for (const SStoredVersionCase &c : testing_support::StoredVersionCases()) {
            SCOPED_TRACE(c.name);
            // Seeded before the window opens, because the bar applies the version rules to
            // whatever settings it finds when it is loaded.
            testing_support::SeedUserOfVersion(c);
            const int window = host.OpenWindow();
            EXPECT_TRUE(IsLoaded(library));
            ASSERT_TRUE(host.CloseWindow(window));
            // Lets the library go after each case, so that the next window loads it afresh for the
            // newly seeded user.
            CoFreeUnusedLibraries();
            EXPECT_EQ(testing_support::UserSettingsNow(), c.After(testing_support::EVersionRules::Current));
        }
        // Leaves the next library alone in the registry, so the settings checked for it are the
        // work of its own bar.
        ASSERT_EQ(Seed("unregister", library.path).exitCode, 0);
    }
}

// The seed tool must fail with a message that names the cause, and a refused library must leave
// nothing in the machine's toolbar key.
TEST_F(ToolbarLibrariesTest, TheInstallerStepRefusesALibraryThatDoesNotLoadOrLacksTheExport)
{
    // The first path leads to no library at all; the second library loads but lacks the export.
    // `message` need only occur somewhere in the tool's output.
    const struct {
        std::string path;
        const char *message;
    } rows[] = {{std::string(QX_IE_S_LIBRARY) + ".missing", "cannot be loaded"},
                {QX_LIBRARY_WITHOUT_SERVER, "has no DllRegisterServer"}};
    for (const auto &row : rows) {
        const testing_support::SProgramRun run = Seed("register", row.path);
        EXPECT_NE(run.exitCode, 0) << row.path;
        EXPECT_NE(run.output.find(row.message), std::string::npos) << run.output;
    }
    // Missing, not "<no value>": not even the key was created by the two refused runs.
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Toolbar"), kMissing);
}

// Registration is not undone when it is refused halfway: the classes written before the refused
// key stay in the user's classes until DllUnregisterServer removes them.
TEST_F(ToolbarLibrariesTest, RunAsTheUserRegistrationReturnsTheRefusedMachineKeyAndWritesNothingThere)
{
    for (const SLibrary &library : Libraries()) {
        SCOPED_TRACE(library.path);
        // Called inside this process with the user's rights, unlike Seed, which goes through the
        // installer's tool.
        const HRESULT hr = CallExport(library.path, "DllRegisterServer");
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        // A bare E_FAIL would not show that the export had run, so the failure has to be a more
        // specific code.
        EXPECT_NE(hr, E_FAIL) << "the library loaded and its export ran";
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Toolbar", library.band),
                  kMissing);
        EXPECT_EQ(
            Value(HKEY_LOCAL_MACHINE,
                  std::string(
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\") +
                      library.display,
                  "NoExplorer"),
            kMissing);
        // What came before the refused key: the band's classes, in the user's classes.
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::string(library.bandProgId) + "\\CurVer"),
                  std::string(library.bandProgId) + ".1");
        // HKEY_CLASSES_ROOT merges the user's and the machine's classes, which is why entries
        // written for the user alone can be read through it.
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::string("CLSID\\") + library.band), library.description);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::string("CLSID\\") + library.band + "\\InprocServer32"),
                  library.path);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::string("CLSID\\") + library.band + "\\InprocServer32",
                        "ThreadingModel"),
                  "Apartment");

        // Unregistration succeeds although the toolbar value and the helper object's key were
        // never written: what is already absent counts as removed.
        EXPECT_EQ(CallExport(library.path, "DllUnregisterServer"), S_OK);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::string("CLSID\\") + library.band), kMissing);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, library.bandProgId), kMissing);
        // The calls above must leave no reference behind, or the library would still be mapped
        // here.
        EXPECT_FALSE(IsLoaded(library));
    }
}

// Asks the library's exports directly, without COM in between, so their exact results and the
// library's own object count can be seen.
TEST_F(ToolbarLibrariesTest, ClassObjectsComeFromTheObjectTableThenTheProxysElseNone)
{
    for (const SLibrary &library : Libraries()) {
        SCOPED_TRACE(library.path);
        const HMODULE module = LoadLibraryA(library.path);
        ASSERT_NE(module, nullptr);
        const auto get = ClassObjectExport(module);
        const auto canUnload = GetProcAddressAs<HRESULT (*)()>(module, "DllCanUnloadNow");
        ASSERT_TRUE(get && canUnload);

        // A null output pointer is refused even for a class the library does serve.
        EXPECT_EQ(get(library.bandClsid, IClassFactory::Iid, nullptr), E_POINTER);
        const struct {
            CLSID clsid;
            HRESULT expected;
        } rows[] = {{library.bandClsid, S_OK},
                    {library.displayClsid, S_OK},
                    {kProxyClsid, S_OK},
                    {MakeGuid("00000000-0000-0000-0000-000000000001"), CLASS_E_CLASSNOTAVAILABLE}};
        // Each row has a fresh, empty pointer; writing over one that still held a factory would
        // lose that reference.
        for (const auto &row : rows) {
            CComPtr<IClassFactory> factory;
            EXPECT_EQ(get(row.clsid, IClassFactory::Iid, reinterpret_cast<void **>(&factory)), row.expected);
        }
        // A helper object of the library keeps it; its GetSite answers E_FAIL with a null output.
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(get(library.displayClsid, IClassFactory::Iid, reinterpret_cast<void **>(&factory)), S_OK);
        CComPtr<IObjectWithSite> display;
        ASSERT_EQ(factory->CreateInstance(nullptr, IObjectWithSite::Iid, reinterpret_cast<void **>(&display)),
                  S_OK);
        // Given up before the count is asked, so that the helper object alone accounts for the
        // S_FALSE below.
        factory.Release();
        // Starts as a non-null address, so that the null found afterwards must have been written
        // by GetSite.
        void *site = &factory;
        EXPECT_EQ(display->GetSite(IID_IUnknown, &site), E_FAIL);
        EXPECT_EQ(site, nullptr);
        // Clearing a site that was never set is no error.
        EXPECT_EQ(display->SetSite(nullptr), S_OK);
        EXPECT_EQ(canUnload(), S_FALSE);
        // Released while the library is still loaded, since Release runs the library's own code.
        // Both smart pointers are then empty, and their destructors after FreeLibrary call
        // nothing.
        display.Release();
        EXPECT_EQ(canUnload(), S_OK);
        FreeLibrary(module);
    }
}

// The band and the helper object answer their own dual interface, whose IDispatch describes it from
// the library's type library.
TEST_F(ToolbarLibrariesTest, TheBandAndTheHelperObjectAnswerTheirOwnDualInterfaces)
{
    for (const SLibrary &library : Libraries()) {
        SCOPED_TRACE(library.path);
        // Loaded directly, without registration: the class objects come from the export, not from
        // a class id looked up by COM.
        const HMODULE module = LoadLibraryA(library.path);
        ASSERT_NE(module, nullptr);
        const auto get = ClassObjectExport(module);
        ASSERT_NE(get, nullptr);
        const struct {
            CLSID clsid;
            SLibrary::SInterface expected;
        } rows[] = {{library.bandClsid, library.bandInterface},
                    {library.displayClsid, library.displayInterface}};
        for (const auto &row : rows) {
            SCOPED_TRACE(GuidToString(row.clsid));
            // These pointers live inside the loop over the rows, so every object is released
            // before FreeLibrary below unmaps its code.
            CComPtr<IClassFactory> factory;
            ASSERT_EQ(get(row.clsid, IClassFactory::Iid, reinterpret_cast<void **>(&factory)), S_OK);
            CComPtr<IDispatch> own;
            // A dual interface derives from IDispatch, so an object asked for by the library's own
            // interface id can be held and called through an IDispatch pointer.
            ASSERT_EQ(factory->CreateInstance(nullptr, row.expected.iid, reinterpret_cast<void **>(&own)),
                      S_OK);
            CComPtr<IDispatch> dispatch;
            ASSERT_EQ(own->QueryInterface(IDispatch::Iid, reinterpret_cast<void **>(&dispatch)), S_OK);
            // The object reached through its own interface must still answer the site interface,
            // by which the browser hands it its site.
            CComPtr<IObjectWithSite> withSite;
            EXPECT_EQ(own->QueryInterface(IObjectWithSite::Iid, reinterpret_cast<void **>(&withSite)), S_OK);
            UINT count = 0;
            EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
            // An IDispatch reports either 0 or 1 here; 1 promises that GetTypeInfo answers for
            // index 0.
            EXPECT_EQ(count, 1u);
            CComPtr<ITypeInfo> info;
            ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
            CComBSTR name, help;
            // MEMBERID_NIL asks for the name and help string of the interface itself rather than
            // of one of its members.
            ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
            EXPECT_EQ(std::u16string(name.m_str), row.expected.name);
            EXPECT_EQ(std::u16string(help.m_str), row.expected.help);
            // No members of its own.
            DISPPARAMS none{};
            EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
                      DISP_E_MEMBERNOTFOUND);
        }
        FreeLibrary(module);
    }
}

// Both libraries are loaded in one process and an object of only one is made. A count of objects
// shared between them would make the call-control library answer S_FALSE as well.
TEST_F(ToolbarLibrariesTest, AnObjectOfOneLibraryKeepsOnlyThatLibraryLoaded)
{
    const SLibrary &services = Libraries()[0];
    const SLibrary &callControl = Libraries()[1];
    const HMODULE first = LoadLibraryA(services.path);
    const HMODULE second = LoadLibraryA(callControl.path);
    ASSERT_TRUE(first && second);
    const auto get = ClassObjectExport(first);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(get(services.bandClsid, IClassFactory::Iid, reinterpret_cast<void **>(&factory)), S_OK);
    CComPtr<IUnknown> band;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&band)), S_OK);
    // Only the band is left to hold the services library, so the answers below depend on it alone.
    factory.Release();

    const auto canUnloadServices = GetProcAddressAs<HRESULT (*)()>(first, "DllCanUnloadNow");
    const auto canUnloadCallControl =
        GetProcAddressAs<HRESULT (*)()>(second, "DllCanUnloadNow");
    EXPECT_EQ(canUnloadServices(), S_FALSE);
    EXPECT_EQ(canUnloadCallControl(), S_OK);
    // Must come before FreeLibrary, as the band's code lies in the services library.
    band.Release();
    EXPECT_EQ(canUnloadServices(), S_OK);
    FreeLibrary(second);
    FreeLibrary(first);
    // Each LoadLibraryA above has been matched by one FreeLibrary, so a library still mapped here
    // is held by something else.
    EXPECT_FALSE(IsLoaded(services));
    EXPECT_FALSE(IsLoaded(callControl));
}

// The expected names are read from each library's .exports file in the source tree, so a change to
// the exports has to be made there too.
TEST_F(ToolbarLibrariesTest, EachLibraryExportsTheFourFunctionsOfItsList)
{
    for (const SLibrary &library : Libraries())
        testing_support::ExpectExportsMatchList(library.path, library.exportList);
}

} // namespace ie_library_test
