/*
 * Runs registry scripts and a module's own registration, then reads the registry back to see what
 * was written and what was removed. A typical run registers, checks the keys, unregisters with the
 * same script and replacements, and checks again. Where a removal has to be refused, the fault is
 * injected between the two runs and cleared before the reading. The last test takes the same path
 * through a separate program.
 */
#include "platform/com/Registrar.h"
#include "platform/com/ClassFactory.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFaults.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/ReadOnlyHive.h"
#include "testing/support/RunProgram.h"
#include "testing/support/StateRootFixture.h"
#include "tests/platform/com/support/TestInterface.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Brings together the script forms the tests need: placeholders in key names and values, a doubled
// quote inside a string, named values, default values, a key without a value and a number. With
// m_replacements, the line '%APPID%' = s 'QX_Test' makes a key named by the braced id whose
// default value is QX_Test.
const char *const kScript = R"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'QX_Test'
        'QX_Test.EXE'
        {
            val AppID = s '%APPID%'
        }
    }
    NoRemove CLSID
    {
        ForceRemove {6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F02} = s 'It''s a test'
        {
            val AppID = s '%APPID%'
            LocalServer32 = s '%MODULE%'
            Programmable
            Version = d '16'
        }
    }
}
)";

// Turns each outcome into text, so that one comparison covers key, value and content. A null name
// reads the default value. A key that does not open gives "<missing>" and an open key whose value
// cannot be read gives "<no value>", which keeps a removed key apart from one without a default.
std::string ReadDefault(HKEY root, const std::string &path, const char *name = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    // The zero fill ends a short string even if it was stored without a terminator. A value of
    // more than 512 bytes makes the query fail and reads as "<no value>".
    char buffer[512] = {};
    DWORD size = sizeof buffer, type = 0;
    const LSTATUS status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return "<no value>";
    // A DWORD becomes decimal digits, so Version = d '16' compares equal to "16". Other types are
    // taken as text up to the first null byte.
    return type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD *>(buffer)) : std::string(buffer);
}

class RegistrarTest : public testing_support::StateRootTest {
protected:
    // The names stand without percent signs: %MODULE% in a script is looked up as MODULE.
    std::map<std::string, std::string> m_replacements{{"APPID", "{11111111-2222-3333-4444-555555555555}"},
                                                      {"MODULE", "/opt/qx/bin/server"}};
};

TEST_F(RegistrarTest, RegistersAndRemovesTheTree)
{
    const std::string clsidKey = "CLSID\\{6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F02}";
    // A stale value under the class key goes: ForceRemove replaces the key whole.
    HKEY stale = nullptr;
    // The subkey is planted before the script runs, which also creates the class key above it, so
    // registration meets an existing key that it has to replace.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, (clsidKey + "\\Stale").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                             &stale, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(stale);
    ASSERT_EQ(RegistrarRun(kScript, m_replacements, true), S_OK);
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, clsidKey), "It's a test");
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, clsidKey, "AppID"), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, clsidKey + "\\LocalServer32"), "/opt/qx/bin/server");
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, clsidKey + "\\Version"), "16");
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, clsidKey + "\\Stale"), "<missing>");
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, "AppID\\QX_Test.EXE", "AppID"), "{11111111-2222-3333-4444-555555555555}");

    ASSERT_EQ(RegistrarRun(kScript, m_replacements, false), S_OK);
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, clsidKey), "<missing>");
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, "AppID\\QX_Test.EXE"), "<missing>");
    // AppID has no default value of its own and reads as "<no value>" while it exists, so the
    // check only asks that it is not "<missing>".
    EXPECT_NE(ReadDefault(HKEY_CLASSES_ROOT, "AppID"), "<missing>"); // NoRemove keys stay
    EXPECT_NE(ReadDefault(HKEY_CLASSES_ROOT, "CLSID"), "<missing>");
}

TEST_F(RegistrarTest, PerUserWritesBelowTheUsersClasses)
{
    // The fourth argument redirects the script's HKCR to Software\Classes under HKEY_CURRENT_USER;
    // the script itself is unchanged.
    ASSERT_EQ(RegistrarRun(kScript, m_replacements, true, true), S_OK);
    EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, "Software\\Classes\\AppID\\{11111111-2222-3333-4444-555555555555}"),
              "QX_Test");
    ASSERT_EQ(RegistrarRun(kScript, m_replacements, false, true), S_OK);
    EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, "Software\\Classes\\AppID\\{11111111-2222-3333-4444-555555555555}"),
              "<missing>");
}

TEST_F(RegistrarTest, MalformedScriptsWriteNothing)
{
    // One mistake each: a string without its closing quote, an unknown root, an unknown value
    // type, a placeholder absent from m_replacements, and a val without a name.
    const char *const scripts[] = {
        "HKCR { Key = s 'unterminated }",
        "HKXX { Key }",
        "HKCR { Key = q 'type' }",
        "HKCR { Key = s '%UNKNOWN%' }",
        "HKCR { Key { val }",
    };
    for (const char *script : scripts) {
        EXPECT_EQ(RegistrarRun(script, m_replacements, true), E_INVALIDARG) << script;
        // In the placeholder script Key is named before the mistake, so finding no such key shows
        // that the error left nothing half written.
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, "Key"), "<missing>") << script;
    }
}

// A script with a key that only loses its values and one removed whole, for the failures of
// unregistration.
const char *const kSharedKeyScript = R"(
HKCR
{
    NoRemove Shared
    {
        val Owner = s 'QX_Test'
        ForceRemove QX_Test.Class = s 'Test class'
    }
}
)";

// Keys that are gone already count as removed; a key or value the registry refuses to remove fails
// the unregistration with the refusal, and everything else is still removed.
TEST_F(RegistrarTest, UnregistrationReportsWhatCouldNotBeRemovedAndRemovesTheRest)
{
    using platform::registry::RegistryFault;
    struct SCase {
        const char *name;
        bool registered;
        const char *faultKey; // under HKEY_CLASSES_ROOT, or null
        RegistryFault fault;
        const char *faultValue; // null: the whole key
        HRESULT result;
        bool ownerLeft, classLeft;
    };
    // The last row shows how far one refusal reaches: Shared does not open, so its Owner value
    // stays, yet QX_Test.Class below it is still removed and the result is E_ACCESSDENIED.
    const SCase cases[] = {
        {"nothing registered", false, nullptr, RegistryFault::Write, nullptr, S_OK, false, false},
        {"registered", true, nullptr, RegistryFault::Write, nullptr, S_OK, false, false},
        {"the class key refused", true, "Shared\\QX_Test.Class", RegistryFault::Write, nullptr, E_ACCESSDENIED,
         false, true},
        {"the value refused", true, "Shared", RegistryFault::Write, "Owner", E_ACCESSDENIED, true, false},
        {"the kept key refused", true, "Shared", RegistryFault::Open, nullptr, E_ACCESSDENIED, true, false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registered)
            ASSERT_EQ(RegistrarRun(kSharedKeyScript, m_replacements, true), S_OK);
        if (c.faultKey)
            platform::registry::InjectRegistryFault(HKEY_CLASSES_ROOT, c.faultKey, c.fault,
                                                    c.faultValue ? std::optional<std::string>(c.faultValue)
                                                                 : std::nullopt);
        EXPECT_EQ(RegistrarRun(kSharedKeyScript, m_replacements, false), c.result);
        // Cleared before the reads, because a fault on opening Shared could make ReadDefault fail
        // too, and Owner would then look removed.
        platform::registry::ClearRegistryFaults();
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, "Shared", "Owner") == "QX_Test", c.ownerLeft);
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, "Shared\\QX_Test.Class") == "Test class", c.classLeft);
        // Without faults this pass removes whatever the refused one left, so the next case starts
        // unregistered.
        ASSERT_EQ(RegistrarRun(kSharedKeyScript, m_replacements, false), S_OK);
    }
}

// A module's unregistration removes its type library's entries the same way as its scripts' keys:
// an entry the registry refuses to remove is the result, after everything else was removed.
TEST_F(RegistrarTest, AModulesUnregistrationReportsATypeLibraryEntryItCouldNotRemoveAndRemovesTheRest)
{
    using platform::registry::RegistryFault;
    CComModule module({{CLSID_TestObject, &CreateTestObject, false, kScript}}, &TestTypeLibrary());
    const std::string library = "TypeLib\\" + GuidToString(LIBID_ComTestLib) + "\\1.0";
    const std::string objectInterface = "Interface\\" + GuidToString(ITestObject::Iid);
    const std::string eventsInterface = "Interface\\" + GuidToString(DIID_ITestEvents);
    const std::string objectClass = "CLSID\\" + GuidToString(CLSID_TestObject);
    const struct {
        const char *name;
        bool registered;
        const std::string *refused; // the key the registry refuses to remove, or null
        HRESULT result;
    } cases[] = {
        {"nothing registered", false, nullptr, S_OK},
        {"registered", true, nullptr, S_OK},
        {"the library's version refused", true, &library, E_ACCESSDENIED},
        {"an interface refused", true, &objectInterface, E_ACCESSDENIED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registered)
            ASSERT_EQ(module.RegisterServer("/opt/qx/bin/server", m_replacements), S_OK);
        if (c.refused)
            platform::registry::InjectRegistryFault(HKEY_CLASSES_ROOT, *c.refused, RegistryFault::Write);
        EXPECT_EQ(module.UnregisterServer("/opt/qx/bin/server", m_replacements), c.result);
        platform::registry::ClearRegistryFaults();
        // The test key == c.refused compares addresses, not texts, since refused points at one of
        // these same strings. With refused = &library the library key must remain and the other
        // three must be gone; with null all four must be gone.
        for (const std::string *key : {&library, &objectInterface, &eventsInterface, &objectClass})
            EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, *key) != "<missing>", key == c.refused) << *key;
        ASSERT_EQ(module.UnregisterServer("/opt/qx/bin/server", m_replacements), S_OK);
    }
}

// The installer step as the installer runs it, in a process of its own: unregistering from a hive
// it cannot write fails, says so and removes nothing; with nothing (left) to remove it succeeds.
TEST_F(RegistrarTest, TheInstallerStepsUnregistrationFailsOnAnUnwritableHiveAndSucceedsWithNothingToRemove)
{
    const std::string server = "CLSID\\{6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F07}\\InprocServer32";
    ASSERT_EQ(testing_support::RunProgram({QX_REGISTRY_SEED_TOOL, "register", QX_COM_TEST_INPROC}).exitCode,
              0);
    ASSERT_EQ(testing_support::RegistryText(HKEY_CLASSES_ROOT, server), QX_COM_TEST_INPROC);
    // The order matters: the refused first step leaves the registration in place for the second to
    // remove, and the third then runs on what the second left.
    const struct {
        const char *name;
        bool hiveReadOnly;
        bool succeeds;
        const char *serverAfter;
    } steps[] = {
        {"an unwritable hive", true, false, QX_COM_TEST_INPROC},
        {"the hive writable again", false, true, testing_support::kNoRegistryKey},
        {"nothing left to remove", false, true, testing_support::kNoRegistryKey},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        testing_support::ExpectInstallerUnregistration(QX_REGISTRY_SEED_TOOL, QX_COM_TEST_INPROC,
                                                       step.hiveReadOnly, step.succeeds);
        EXPECT_EQ(testing_support::RegistryText(HKEY_CLASSES_ROOT, server), step.serverAfter);
    }
}

} // namespace
