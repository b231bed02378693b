/*
 * Checks the pair of functions that switch Office's hyperlink warning off at start and back on at
 * quit, through the DisableHyperlinkWarning value in the user's registry. The check answers true
 * only when it wrote a DWORD 1 itself, and that answer decides whether the restore may run. The
 * restore writes 0 rather than the former value, so a 2 found at start ends as 0. Helpers create
 * keys and turn the stored value into a short text, so that a table row can state the whole
 * expected result.
 */
#include "outlook_addin/HyperlinkWarning.h"

#include "platform/registry/Registry.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace hyperlink_test {

const std::string kOffice14 = "Software\\Microsoft\\Office\\14.0";
const std::string kSecurity14 = kOffice14 + "\\Common\\Security";
const std::string kSecurity12 = "Software\\Microsoft\\Office\\12.0\\Common\\Security";

// Creates the missing parent keys too, so asking for the Security key also makes the Office
// version's key. The caller closes the returned key.
HKEY CreateUserKey(const std::string &path)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

bool UserKeyExists(const std::string &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// "dword:N", "type T" for another type, or "missing".
std::string StoredValue(const std::string &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "missing";
    BYTE data[64] = {};
    DWORD type = 0, size = sizeof data;
    const LSTATUS status = RegQueryValueExA(key, "DisableHyperlinkWarning", nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return "missing";
    // Keeps a text apart from a number: REG_SZ is type 1, so a stored text "1" reads as "type 1"
    // and not as "dword:1".
    if (type != REG_DWORD)
        return "type " + std::to_string(type);
    DWORD value = 0;
    std::memcpy(&value, data, sizeof value);
    return "dword:" + std::to_string(value);
}

using HyperlinkWarningTest = testing_support::StateRootTest;

// The value as the add-in finds it at start, what the check answers and leaves, and what quitting
// (the restore, run only when the check wrote) leaves.
TEST_F(HyperlinkWarningTest, TheCheckSwitchesTheWarningOffOnlyWhenNeededAndQuittingRestoresOnlyItsOwnChange)
{
    struct SCase {
        const char *name;
        bool officeKey;             // the Office version's key exists
        std::optional<DWORD> dword; // a DWORD stored before
        const char *text;           // else a text value stored before (null: nothing)
        bool checked;
        const char *afterCheck;
        const char *afterQuit;
    };
    const SCase cases[] = {
        {"missing value", true, std::nullopt, nullptr, true, "dword:1", "dword:0"},
        {"already 1", true, 1, nullptr, false, "dword:1", "dword:1"},
        {"0", true, 0, nullptr, true, "dword:1", "dword:0"},
        {"2", true, 2, nullptr, true, "dword:1", "dword:0"},
        {"a text \"1\" counts as missing", true, std::nullopt, "1", true, "dword:1", "dword:0"},
        {"no Office key", false, std::nullopt, nullptr, false, "missing", "missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows need a registry of their own: the last one expects no Office key, though the
        // rows before it created one.
        testing_support::ScopedStateRoot root;
        if (c.officeKey)
            RegCloseKey(CreateUserKey(kOffice14));
        if (c.dword || c.text) {
            HKEY security = CreateUserKey(kSecurity14);
            if (c.dword)
                RegSetValueExA(security, "DisableHyperlinkWarning", 0, REG_DWORD,
                               reinterpret_cast<const BYTE *>(&*c.dword), sizeof(DWORD));
            else
                RegSetValueExA(security, "DisableHyperlinkWarning", 0, REG_SZ,
                               reinterpret_cast<const BYTE *>(c.text), static_cast<DWORD>(strlen(c.text) + 1));
            RegCloseKey(security);
        }
        const bool checked = CheckHyperlinkWarningRegistryEntry(14);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(StoredValue(kSecurity14), c.afterCheck);
        // Follows the add-in's rule: with a 1 already there the check answers false, the restore
        // is skipped and the user's 1 stays.
        if (checked)
            DeleteHyperlinkWarningRegistryEntry(14);
        EXPECT_EQ(StoredValue(kSecurity14), c.afterQuit);
        // The check may add the Security key below an existing version key, but must not create
        // the version key itself.
        EXPECT_EQ(UserKeyExists(kOffice14), c.officeKey);
    }
}

// Version 12.0.6425.1000 gives the major version 12, whose key is "12.0"; another version's
// value is not touched, and the restore creates no key.
TEST_F(HyperlinkWarningTest, TheMajorVersionNamesTheKeyAndTheRestoreCreatesNothing)
{
    // Only the version keys exist here, without Security below them, so a value found later proves
    // that the check created that key.
    RegCloseKey(CreateUserKey("Software\\Microsoft\\Office\\12.0"));
    RegCloseKey(CreateUserKey(kOffice14));
    // atoi stops at the first dot, so the full version text gives 12.
    EXPECT_TRUE(CheckHyperlinkWarningRegistryEntry(std::atoi("12.0.6425.1000")));
    EXPECT_EQ(StoredValue(kSecurity12), "dword:1");
    EXPECT_FALSE(UserKeyExists(kSecurity14));
    // Restoring version 14, where nothing was written, must leave no Security key behind;
    // restoring 12 then turns its 1 into 0.
    DeleteHyperlinkWarningRegistryEntry(14);
    EXPECT_FALSE(UserKeyExists(kSecurity14));
    DeleteHyperlinkWarningRegistryEntry(12);
    EXPECT_EQ(StoredValue(kSecurity12), "dword:0");
}

} // namespace hyperlink_test
