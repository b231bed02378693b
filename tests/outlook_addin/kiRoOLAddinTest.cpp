// The add-in object in the test's own process, against the fake server process there: the texts
// it shows in the user's language.
#include "outlook_addin/kiRoOLAddin.h"

#include "testing/fake_server_process/InProcessFakeFixture.h"

#include "platform/registry/Registry.h"
#include "platform/win/Bstr.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace addin_test {

class kiRoOLAddinTest : public testing_fake_sp::InProcessFakeTest {
protected:
    // The user's language setting.
    static void SetLanguage(const std::string &code)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language",
                                  0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "langExt", 0, REG_SZ, reinterpret_cast<const BYTE *>(code.c_str()),
                       static_cast<DWORD>(code.size() + 1));
        RegCloseKey(key);
    }
};

// From the server for another language than "en_US", from the library's own table otherwise; a
// proxy that cannot ask (not connected yet) gives "".
TEST_F(kiRoOLAddinTest, LoadLocalizedStringAsksTheServerOnlyForAnotherLanguage)
{
    struct SCase {
        const char *name;
        const char *language;
        bool connected; // OnConnection ran (and connected the proxy)
        UINT id;
        std::optional<std::string> expected; // nullopt: a null text
        bool serverAsked;
    };
    const std::vector<SCase> cases{
        {"English from the own table", "en_US", true, 115, "&Dial", false},
        {"English, an id the table lacks", "en_US", true, 99999, std::nullopt, false},
        {"another language from the server", "fr_FR", true, 115, "&Composer", true},
        {"another language before the proxy is connected", "fr_FR", false, 115, "", false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        Script("string 115|&Composer");
        CComPtr<CkiRoOLAddin> addin;
        addin.Attach(new CkiRoOLAddin());
        if (c.connected)
            EXPECT_EQ(addin->OnConnection(nullptr, ext_cm_Startup, nullptr, nullptr), E_INVALIDARG)
                << "no application: the proxy is connected all the same";
        // Set after the connection, so that nothing the connection starts changes it before the call.
        SetLanguage(c.language);
        m_control.ClearCalls();
        BSTR text = addin->LoadLocalizedString(c.id);
        EXPECT_EQ(text ? std::optional<std::string>(BstrToUtf8(text)) : std::nullopt, c.expected);
        SysFreeString(text);
        const std::vector<std::string> calls = m_control.Calls();
        EXPECT_EQ(!calls.empty() && calls.front().rfind("GetLocalizedString", 0) == 0, c.serverAsked);
    }
}

} // namespace addin_test
