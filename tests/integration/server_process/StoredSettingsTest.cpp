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

TEST_F(StoredSettingsTest, SettingsStoredInOtherTypesLogInAndAreKeptThroughTheProgramsSave)
{
    const std::string port = std::to_string(m_telephony->SecurePort());
    testing_support::SeedRegistry(
        std::string("[") + kUserSettings + "]\n" + "\"hostAddress\"=hex(7):" + HexOf("localhost", "00,00") +
        "\n" + "\"secureHostPort\"=hex:" + HexOf(port, "00") + "\n" + "\"useSecureConn\"=\"1\"\n" +
        "\"proxyPort\"=hex:" + HexOf("8080", "00") + "\n");
    LogIn();
    EXPECT_TRUE(m_telephony->Scenario().IsLoggedIn());

    // The program saves the user's settings as it ends.
    const pid_t server = ServerPid();
    m_client.Release();
    EXPECT_EQ(WaitForExit(server), 0);
    EXPECT_EQ(Stored("hostAddress"), "\"localhost\"");
    EXPECT_EQ(Stored("secureHostPort"), "\"" + port + "\"");
    EXPECT_EQ(Stored("useSecureConn"), "dword:00000001");
    EXPECT_EQ(Stored("proxyPort"), "\"8080\"");
}

TEST_F(StoredSettingsTest, ALogInAndASearchWorkWithAFolderWhereTheReceivedRecordGoes)
{
    const std::string record = GetLogFilePath("CurrentMessageReceived.xml");
    ASSERT_TRUE(std::filesystem::create_directories(record));
    LogIn();
    BSTR term = Utf8ToBstr("Ann");
    ASSERT_EQ(m_client->RequestSearch(term, m_client.Cookie()), S_OK);
    SysFreeString(term);
    const std::string announced = "/SearchResults-" + std::to_string(m_client.Cookie()) + ".html|";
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
