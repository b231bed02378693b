// Applying options through the application controller: the passwords are stored enciphered and
// a controller started afterwards reads them back in the clear.

#include "tests/control/ApplicationControllerFixture.h"

using namespace control_tests;

// The passwords go into a copy of the options. EncryptStoredPasswords enciphers that copy and
// stores it, so the second controller can only learn them from the settings.
TEST_F(ApplicationControllerTest, AProxyPasswordMakesTheRoundTripThroughTheStoredSettings)
{
    SeedSettings();
    StartController();
    COptionsConfig options = m_controller->GetOptionsConfig();
    options.GetProxyConfig().SetProxyPassword("pr0xy pass");
    options.GetAccountsConfig().SetPassword("new secret");
    m_controller->EncryptStoredPasswords(options);
    const std::string stored = options.GetProxyConfig().GetStoredProxyPassword();
    EXPECT_FALSE(stored.empty());
    // An empty string would also pass this search, which is why the stored form is first checked
    // to be non-empty.
    EXPECT_EQ(stored.find("pr0xy"), std::string::npos);

    m_controller.reset();
    StartController();
    const COptionsConfig reread = m_controller->GetOptionsConfig();
    // Reading back must leave the enciphered form exactly as it was written, beside the plain text
    // recovered from it.
    EXPECT_EQ(reread.GetProxyConfig().GetStoredProxyPassword(), stored);
    EXPECT_EQ(reread.GetProxyConfig().GetProxyPassword(), "pr0xy pass");
    EXPECT_EQ(reread.GetAccountsConfig().GetPassword(), "new secret");
}

TEST_F(ApplicationControllerTest, AnEmptyPlainProxyPasswordKeepsTheStoredOne)
{
    SeedSettings();
    StartController();
    COptionsConfig options = m_controller->GetOptionsConfig();
    options.GetProxyConfig().SetProxyPassword("first");
    m_controller->EncryptStoredPasswords(options);
    // The same options object goes through both calls, so the second one meets an empty plain
    // password beside the enciphered "first". Empty means unchanged here, not a request to delete.
    options.GetProxyConfig().SetProxyPassword("");
    m_controller->EncryptStoredPasswords(options);

    m_controller.reset();
    StartController();
    EXPECT_EQ(m_controller->GetOptionsConfig().GetProxyConfig().GetProxyPassword(), "first");
}
