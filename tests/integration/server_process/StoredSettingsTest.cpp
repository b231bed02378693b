// The server program on settings as an administrator or a disk may leave them: values that a
// hand-written registry file or a policy tool stored in other types than the program's own, and a
// logs folder where the received-document record cannot be made. The user still logs in and
// searches, and nothing stored is lost.

#include "testing/server_program/ServerProcessFixture.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/win/Bstr.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace server_process_e2e {
namespace {

// The bytes of `text` in the registry's text form of binary data ("hex:38,30"), then `tail`.
std::string HexOf(const std::string &text, const std::string &tail)
{
    std::string bytes;
    for (const unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x,", c);
        bytes += hex;
    }
    return bytes + tail;
}

std::string Stored(const std::string &name)
{
    return testing_support::RegistryValueForm(kUserSettings, name).value_or("(none)");
}

// How often `part` appears in the server program's log.
std::size_t InProgramLog(const std::string &part)
{
    const std::string log = testing_support::ReadFileText(GetLogFilePath(kServerLogFileName));
    std::size_t count = 0;
    for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
        ++count;
    return count;
}

using StoredSettingsTest = ServerProcessTest;

// Each setting in the registry's text form, seeded and expected back after the program's end.
struct SStoredSetting {
    std::string name;
    std::string form;
};

void SeedSettings(const std::vector<SStoredSetting> &settings)
{
    std::string text = std::string("[") + kUserSettings + "]\n";
    for (const SStoredSetting &setting : settings)
        text += "\"" + setting.name + "\"=" + setting.form + "\n";
    testing_support::SeedRegistry(text);
}

// The program reads each setting as what it holds (the host as the first of two strings) and logs
// in; as it ends, it saves the settings, which the user did not change: each is kept as stored, in
// its type, with all its bytes.
TEST_F(StoredSettingsTest, SettingsStoredInOtherTypesLogInAndAreKeptAsStoredThroughTheProgramsSave)
{
    const std::string port = std::to_string(m_telephony->SecurePort());
    const std::vector<SStoredSetting> settings = {
        {"hostAddress", "hex(7):" + HexOf("localhost", "00,") + HexOf("backup.example.net", "00,00")},
        {"secureHostPort", "hex:" + HexOf(port, "00")},
        {"useSecureConn", "\"1\""},
        {"proxyPort", "hex:" + HexOf("8080", "00")},
    };
    SeedSettings(settings);
    LogIn();
    EXPECT_TRUE(m_telephony->Scenario().IsLoggedIn());

    // The program saves the user's settings as it ends.
    const pid_t server = ServerPid();
    m_client.Release();
    EXPECT_EQ(WaitForExit(server), 0);
    for (const SStoredSetting &setting : settings)
        EXPECT_EQ(Stored(setting.name), setting.form) << setting.name;
}

// The server's address as the simulator announces it, stored as a multi-string of one string: the
// certificate is checked against that address, and the log-in works.
TEST_F(StoredSettingsTest, AHostStoredAsAMultiStringOfItsAddressLogsIn)
{
    SeedSettings({{"hostAddress", "hex(7):" + HexOf("127.0.0.1", "00,00")}});
    LogIn();
    EXPECT_TRUE(m_telephony->Scenario().IsLoggedIn());
    EXPECT_EQ(InProgramLog("Certificate verification failed"), 0u);
}

// The connection's settings in each form they can be read from, together: a log-in over TLS to the
// simulator shows each was read right (a host, port or flag misread connects nowhere), and the
// program's end keeps them as stored.
TEST_F(StoredSettingsTest, TheHostPortAndTlsFlagLogInFromEveryFormTheyAreReadFrom)
{
    const std::string port = std::to_string(m_telephony->SecurePort());
    char portNumber[16];
    std::snprintf(portNumber, sizeof portNumber, "dword:%08x", unsigned(m_telephony->SecurePort()));
    const std::vector<std::pair<const char *, std::vector<SStoredSetting>>> runs = {
        {"text",
         {{"hostAddress", "\"127.0.0.1\""},
          {"secureHostPort", "\"" + port + "\""},
          {"useSecureConn", "\"1\""}}},
        {"expandable text",
         {{"hostAddress", "expand:\"localhost\""},
          {"secureHostPort", "expand:\"" + port + "\""},
          {"useSecureConn", "expand:\"1\""}}},
        {"multi-strings and a number",
         {{"hostAddress", "hex(7):" + HexOf("127.0.0.1", "00,") + HexOf("localhost", "00,00")},
          {"secureHostPort", "hex(7):" + HexOf(port, "00,00")},
          {"useSecureConn", "dword:00000001"}}},
        {"binary",
         {{"hostAddress", "hex:" + HexOf("localhost", "00")},
          {"secureHostPort", "hex:" + HexOf(port, "00")},
          {"useSecureConn", "hex:01,00,00,00"}}},
        {"a port as a number", {{"secureHostPort", portNumber}}},
    };
    for (const auto &[name, settings] : runs) {
        SCOPED_TRACE(name);
        SeedSettings(settings);
        ASSERT_EQ(m_client.Connect(), S_OK);
        ASSERT_EQ(m_client->Login(), S_OK);
        EXPECT_TRUE(m_client.WaitFor(
            [](const Lines &events) { return !Starting(events, "OnTarvexConfigChanged").empty(); }));
        const pid_t server = ServerPid();
        m_client.Release();
        EXPECT_EQ(WaitForExit(server), 0);
        for (const SStoredSetting &setting : settings)
            EXPECT_EQ(Stored(setting.name), setting.form) << setting.name;
    }
}

TEST_F(StoredSettingsTest, ALogInAndASearchWorkWithAFolderWhereTheReceivedRecordGoes)
{
    const std::string record = GetLogFilePath("CurrentMessageReceived.xml");
    ASSERT_TRUE(std::filesystem::create_directories(record));
    LogIn();
    BSTR term = Utf8ToBstr("Ann");
    ASSERT_EQ(m_client->RequestSearch(term, m_client.Cookie()), S_OK);
    SysFreeString(term);
    const std::string announced = "/" + RequestersPageName("SearchResults", m_client.Cookie()) + "|";
    ASSERT_TRUE(m_client.WaitFor([&](const Lines &events) {
        for (const std::string &event : Starting(events, "OnShowHTML "))
            if (event.find(announced) != std::string::npos)
                return true;
        return false;
    }));
    std::string page;
    for (const std::string &event : Starting(m_client.Events(), "OnShowHTML "))
        if (event.find(announced) != std::string::npos)
            page = event.substr(std::string("OnShowHTML ").size(),
                                event.rfind('|') - std::string("OnShowHTML ").size());
    EXPECT_NE(testing_support::ReadFileText(page).find("Ann Smith"), std::string::npos) << page;
    EXPECT_TRUE(std::filesystem::is_directory(record));
    EXPECT_EQ(InProgramLog("Could not create the file for receiving QX messages"), 1u);
}

} // namespace
} // namespace server_process_e2e
