// A toolbar library's unregistration: the band's value under the machine's toolbar key goes with
// the module's entries, a value already gone counts as removed, and a value the registry refuses to
// remove (the user cannot write the machine's keys) is the result, after the module's entries went.
#include "ie_toolbars/common/ToolbarRegistration.h"

#include "platform/registry/Registry.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr CLSID kBandClsid = MakeGuid("0C2D5E1A-7B3F-4D69-9E21-5A8C6F4B3D10");
constexpr const char *kBand = "{0C2D5E1A-7B3F-4D69-9E21-5A8C6F4B3D10}";
constexpr const char *kModulePath = "/opt/qx/lib/test_toolbar.so";
constexpr const char *kToolbarKey = "Software\\Microsoft\\Internet Explorer\\Toolbar";

const char *const kBandScript = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {0C2D5E1A-7B3F-4D69-9E21-5A8C6F4B3D10} = s 'Test band'
        {
            InprocServer32 = s '%MODULE%'
        }
    }
}
)";

HRESULT NoObject(REFIID, void **) { return E_NOTIMPL; }

class ToolbarRegistrationTest : public testing_support::StateRootTest {};

// Run as the user, who cannot write the machine's keys: the registration leaves the band's value
// to the installer step, and the unregistration cannot remove a value the installer wrote.
TEST_F(ToolbarRegistrationTest, UnregistrationReportsABandValueItCouldNotRemoveAfterRemovingTheRest)
{
    CComModule module({{kBandClsid, &NoObject, false, kBandScript}});
    const std::string bandClass = std::string("CLSID\\") + kBand;
    const struct {
        const char *name;
        bool installed; // the installer step wrote the band's value
        HRESULT result;
    } cases[] = {
        {"no toolbar key", false, S_OK},
        {"the band's value in the machine's key", true, E_ACCESSDENIED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.installed)
            testing_support::SeedRegistry(std::string("[HKLM\\") + kToolbarKey + "]\n\"" + kBand +
                                          "\"=\"Test bar\"\n");
        ASSERT_EQ(RegisterToolbarLibrary(module, kBand, "Test bar", kModulePath), S_OK);
        ASSERT_EQ(testing_support::RegistryText(HKEY_CLASSES_ROOT, bandClass), "Test band");

        EXPECT_EQ(UnregisterToolbarLibrary(module, kBand, kModulePath), c.result);
        EXPECT_EQ(testing_support::RegistryText(HKEY_CLASSES_ROOT, bandClass),
                  testing_support::kNoRegistryKey);
        EXPECT_EQ(testing_support::RegistryText(HKEY_LOCAL_MACHINE, kToolbarKey, kBand),
                  c.installed ? "Test bar" : testing_support::kNoRegistryKey);
    }
}

} // namespace
