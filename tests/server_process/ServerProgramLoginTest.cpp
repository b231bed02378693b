// The server program as COM starts it for a client: its main window starts the application
// controller, a client's login reaches the telephony server, the client sees the session's
// states, and the program shuts down and ends once its last client has gone; also while another
// process holds the user's hive for a save of its own.

#include "testing/bus/BusFixture.h"
#include "testing/peer_process/PeerProcess.h"
#include "testing/support/Deadline.h"

#include "testing/qxsp_events/EventSink.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "core/SecurityManager.h"
#include "platform/registry/RegistryText.h"
#include "platform/tls/CertificateStore.h"
#include "platform/ui/MessageLoop.h"
#include "testing/support/RegistrySeed.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace qxsp_test {
namespace {

class ServerProgramLoginTest : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        ASSERT_TRUE(platform::tls::CCertificateStore::Open("ROOT")->Add(m_certs.Authority()));
        m_server = std::make_unique<testing_telephony::TelephonyServer>(testing_telephony::SAccount{},
                                                                         m_certs.Issue("localhost"));
        const std::string product = "SOFTWARE\\QuorVel\\QX Vistrel";
        testing_support::SeedRegistry(
            "[HKLM\\" + product + "]\n\"version\"=\"20.0.29\"\n[HKLM\\" + product + "\\Application Settings]\n" +
            "\"baseDirectory\"=\"" + StateRootPath() + "/install\"\n[HKCU\\" + product +
            "]\n\"version\"=\"20.0.29\"\n[HKCU\\" + product + "\\User Settings]\n" +
            "\"username\"=\"alice@example.com\"\n\"password\"=\"" + CSecurityManager::Encrypt("secret") +
            "\"\n\"hostAddress\"=\"localhost\"\n\"secureHostPort\"=\"" + std::to_string(m_server->SecurePort()) +
            "\"\n\"useSecureConn\"=dword:00000001\n");
    }

    // Serves the events the server fires at this thread's sink until `line` has arrived; the
    // bound is generous, as a login in another process may be slow on a loaded machine.
    bool WaitForEvent(const std::string &line)
    {
        using namespace std::chrono_literals;
        return testing_support::Eventually(
            [&] {
                MSG message;
                while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessage(&message);
                const std::vector<std::string> events = m_sink->Events();
                return std::find(events.begin(), events.end(), line) != events.end();
            },
            60s);
    }

    // Creates the server's object, advises this thread's sink and logs in: the session is up.
    void LogIn(CComPtr<IQXSP> &object, DWORD &adviseCookie)
    {
        ASSERT_TRUE(testing_support::Eventually([&] {
            return SUCCEEDED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                              reinterpret_cast<void **>(&object)));
        }));
        LONG cookie = 0;
        ASSERT_EQ(object->GetHTMLDisplayCookie(&cookie), S_OK);
        m_sink = new CEventSink;
        m_sink->Release();
        ASSERT_EQ(AtlAdvise(object.p(), m_sink.p(), DIID__IQXSPEvents, &adviseCookie), S_OK);
        ASSERT_EQ(object->Login(), S_OK);
        EXPECT_TRUE(WaitForEvent("OnSessionStateChanged 1"));
        EXPECT_TRUE(WaitForEvent("OnSessionStateChanged 2"));
        EXPECT_TRUE(m_server->WaitForReceived("LoginRequest"));
    }

    static std::string StoredProductSettings()
    {
        std::string text;
        EXPECT_TRUE(
            platform::registry::ExportRegistryText("HKEY_CURRENT_USER\\SOFTWARE\\QuorVel\\QX Vistrel", text));
        return text;
    }

    testing_tls::TestCertificates m_certs;
    std::unique_ptr<testing_telephony::TelephonyServer> m_server;
    CComPtr<CEventSink> m_sink;
};

TEST_F(ServerProgramLoginTest, AClientsLoginReachesTheServerAndTheProgramEndsWithItsLastClient)
{
    CPeerProcess program({QX_SP_PROGRAM, "-Embedding"});
    CComPtr<IQXSP> object;
    DWORD adviseCookie = 0;
    LogIn(object, adviseCookie);

    AtlUnadvise(object.p(), DIID__IQXSPEvents, adviseCookie);
    object.Release();
    // An event fired before the unadvise still reaches this thread's sink.
    EXPECT_EQ(program.WaitServingMessages(), 0);
}

// The other process holds the hive's write lock from before the program starts until the client
// has logged in: the start reads what it needs and waits for no write that the client's answers
// do not need; each write it could not make is named in its log; once the other process has
// committed, its save and the user's settings are both there.
TEST_F(ServerProgramLoginTest,
       AStartBehindAnotherProcesssSaveServesItsClientLosesNothingAndLogsEachFailedWrite)
{
    testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
                                  "\"saveUsername\"=dword:00000001\n\"savePassword\"=dword:00000001\n");
    const std::string before = StoredProductSettings();
    CPeerProcess holder({QX_QXSP_TEST_PEER, "-HoldUserHive"});
    ASSERT_TRUE(holder.WaitForLine("held"));
    CPeerProcess program({QX_SP_PROGRAM, "-Embedding"});
    CComPtr<IQXSP> object;
    DWORD adviseCookie = 0;
    LogIn(object, adviseCookie);
    holder.Send("release");
    ASSERT_TRUE(holder.WaitForLine("released"));

    AtlUnadvise(object.p(), DIID__IQXSPEvents, adviseCookie);
    object.Release();
    EXPECT_EQ(program.WaitServingMessages(), 0);
    // Each value stored before is still there as it was (the end's save adds those it always
    // writes, and encrypts the password anew).
    const std::string after = StoredProductSettings();
    std::istringstream lines(before);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("\"password\"", 0) != 0)
            EXPECT_NE(after.find(line), std::string::npos) << line << "\nis gone from\n" << after;
    const std::string userSettings = "HKEY_CURRENT_USER\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings";
    const std::optional<std::string> password = testing_support::RegistryValueForm(userSettings, "password");
    ASSERT_TRUE(password && password->size() > 2);
    EXPECT_EQ(CSecurityManager::Decrypt(password->substr(1, password->size() - 2)), "secret");
    EXPECT_EQ(testing_support::RegistryValueForm("HKEY_CURRENT_USER\\Software\\QuorVel\\Peer", "heldBy"),
              "\"peer\"");
    // The browser's dial entry is written at every start; while the hive is held it is not, and
    // the log says so. No write waited: one that had waited out the hive would have found it
    // still held and failed "locked".
    const std::string log = testing_support::ReadFileText(GetLogFilePath(kServerLogFileName));
    EXPECT_NE(log.find("did not store the key \"Software\\Microsoft\\Internet Explorer\\MenuExt\\&Dial\" "
                       "(another process is writing the hive, and this write does not wait for it)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("(database is locked)"), std::string::npos) << log;
}

} // namespace
} // namespace qxsp_test
