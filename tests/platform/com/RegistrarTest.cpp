#include "platform/com/Registrar.h"
#include "platform/registry/Registry.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace {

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

std::string ReadDefault(HKEY root, const std::string &path, const char *name = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    char buffer[512] = {};
    DWORD size = sizeof buffer, type = 0;
    const LSTATUS status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return "<no value>";
    return type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD *>(buffer)) : std::string(buffer);
}

class RegistrarTest : public testing_support::StateRootTest {
protected:
    std::map<std::string, std::string> m_replacements{{"APPID", "{11111111-2222-3333-4444-555555555555}"},
                                                      {"MODULE", "/opt/qx/bin/server"}};
};

TEST_F(RegistrarTest, RegistersAndRemovesTheTree)
{
    const std::string clsidKey = "CLSID\\{6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F02}";
    // A stale value under the class key goes: ForceRemove replaces the key whole.
    HKEY stale = nullptr;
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
    EXPECT_NE(ReadDefault(HKEY_CLASSES_ROOT, "AppID"), "<missing>"); // NoRemove keys stay
    EXPECT_NE(ReadDefault(HKEY_CLASSES_ROOT, "CLSID"), "<missing>");
}

TEST_F(RegistrarTest, PerUserWritesBelowTheUsersClasses)
{
    ASSERT_EQ(RegistrarRun(kScript, m_replacements, true, true), S_OK);
    EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, "Software\\Classes\\AppID\\{11111111-2222-3333-4444-555555555555}"),
              "QX_Test");
    ASSERT_EQ(RegistrarRun(kScript, m_replacements, false, true), S_OK);
    EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, "Software\\Classes\\AppID\\{11111111-2222-3333-4444-555555555555}"),
              "<missing>");
}

TEST_F(RegistrarTest, MalformedScriptsWriteNothing)
{
    const char *const scripts[] = {
        "HKCR { Key = s 'unterminated }",
        "HKXX { Key }",
        "HKCR { Key = q 'type' }",
        "HKCR { Key = s '%UNKNOWN%' }",
        "HKCR { Key { val }",
    };
    for (const char *script : scripts) {
        EXPECT_EQ(RegistrarRun(script, m_replacements, true), E_INVALIDARG) << script;
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, "Key"), "<missing>") << script;
    }
}

} // namespace
