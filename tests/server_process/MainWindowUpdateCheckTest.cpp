// The main window's silent update check: once per process, at a logged-in state, from the
// machine's update address to its local updater; a proxy setting without a host leaves it for a
// later login; an update server that answers too slowly is dropped at the fetch's deadline.

#include "tests/server_process/MainWindowFixture.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/loopback/LoopbackServer.h"

#include <filesystem>

#include <sys/stat.h>

namespace main_window_test {
namespace {

using testing_loopback::LoopbackConnection;
using testing_loopback::LoopbackScript;
using testing_loopback::LoopbackServer;
using testing_support::Eventually;
using namespace std::chrono_literals;

class MainWindowUpdateCheckTest : public MainWindowTest {
protected:
    // The update address, a stand-in updater that leaves a marker, and the user's proxy choice.
    void SeedUpdate(const std::string &url, bool proxyWithoutHost)
    {
        testing_support::WriteFileText(Updater(), "#!/bin/sh\ntouch '" + Marker() + "'\n");
        chmod(Updater().c_str(), 0755);
        const std::string product = "SOFTWARE\\QuorVel\\QX Vistrel";
        testing_support::SeedRegistry("[HKLM\\" + product + "\\Application Settings]\n\"updateURL\"=\"" + url +
                                      "\"\n\"installUpdaterPath\"=\"" + Updater() + "\"\n[HKCU\\" + product +
                                      "\\User Settings]\n\"useProxy\"=dword:0000000" +
                                      (proxyWithoutHost ? "1" : "0") +
                                      "\n\"proxyType\"=dword:00000003\n\"proxyServer\"=\"\"\n");
    }
    void LoggedIn()
    {
        OnWindow([](CTestMainWindow &window) { window.OnSessionStateMessage(CApplicationController::SP_LOGGED_IN, 0); });
    }
    std::size_t Checks() const
    {
        const std::string log = testing_support::ReadFileText(GetLogFilePath(kServerLogFileName));
        std::size_t count = 0;
        for (std::size_t at = 0; (at = log.find("Opening silent update check file", at)) != std::string::npos; ++at)
            ++count;
        return count;
    }
    std::string Updater() const { return StateRootPath() + "/updater.sh"; }
    std::string Marker() const { return StateRootPath() + "/updater-ran"; }
    bool LogHas(const std::string &text) const
    {
        return testing_support::ReadFileText(GetLogFilePath(kServerLogFileName)).find(text) != std::string::npos;
    }

    // Checks against `web`, which has taken the request and then answers too slowly or not at
    // all: the check runs until its deadline, then drops the connection and starts nothing.
    void ExpectDroppedAtTheDeadline(LoopbackServer &web, const std::function<bool()> &underWay)
    {
        Seed();
        SeedUpdate("127.0.0.1:" + std::to_string(web.Port()) + "/version.txt", false);
        ASSERT_TRUE(Open());
        LoggedIn();
        const auto connection = web.WaitForConnection();
        ASSERT_TRUE(connection && connection->WaitForReceived("\r\n\r\n"));
        ASSERT_TRUE(Eventually(underWay));
        const std::string dropped = "ERROR occurred with silent update: No complete answer within 60 seconds.";
        AdvanceAndSettle(CHttpProxyFile::kFetchDeadlineMs / 2);
        EXPECT_FALSE(LogHas(dropped)) << "half the deadline has passed";
        AdvanceAndSettle(CHttpProxyFile::kFetchDeadlineMs / 2);
        EXPECT_TRUE(LogHas(dropped));
        EXPECT_TRUE(connection->WaitForPeerClose());
        EXPECT_FALSE(LogHas("Published version")) << "nothing of the answer is read";
        EXPECT_FALSE(std::filesystem::exists(Marker()));
    }
};

TEST_F(MainWindowUpdateCheckTest, TheFirstLoggedInStateChecksOnceAndANewerVersionStartsTheUpdater)
{
    LoopbackServer web;
    web.Run(LoopbackScript().WaitForReceived("\r\n\r\n").Send("HTTP/1.0 200 OK\r\n\r\nversion=20.0.30\r\n").Close());
    Seed();
    SeedUpdate("127.0.0.1:" + std::to_string(web.Port()) + "/version.txt", false);
    ASSERT_TRUE(Open());
    LoggedIn();
    // The running version is "20.0.29" with revision 1: 20.0.29.1.
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(Marker()); }));
    EXPECT_TRUE(web.WaitForConnection()->Received().starts_with("GET /version.txt HTTP/1.0\r\n"));
    LoggedIn();
    LoggedIn();
    EXPECT_EQ(Checks(), 1u);
}

TEST_F(MainWindowUpdateCheckTest, AProxySettingWithoutAHostFetchesNothing)
{
    Seed();
    SeedUpdate("127.0.0.1:9/version.txt", true);
    ASSERT_TRUE(Open());
    LoggedIn();
    LoggedIn();
    EXPECT_EQ(Checks(), 0u);
}

TEST_F(MainWindowUpdateCheckTest, ASilentUpdateServerIsDroppedAtTheDeadline)
{
    LoopbackServer web;
    web.Run(LoopbackScript().WaitForReceived("\r\n\r\n").Hold());
    ExpectDroppedAtTheDeadline(web, [] { return true; });
}

TEST_F(MainWindowUpdateCheckTest, AnUpdateServerThatTricklesIsDroppedAtTheDeadline)
{
    // A newer version in full, then a byte now and then for as long as the connection stands.
    const std::string answer = "HTTP/1.0 200 OK\r\n\r\nversion=20.0.30\r\n";
    std::atomic<std::size_t> sent{0};
    LoopbackServer web;
    web.Run(LoopbackScript().WaitForReceived("\r\n\r\n").Do([&](LoopbackServer &server, LoopbackConnection &connection) {
        for (;; ++sent)
            if (!connection.Send(sent < answer.size() ? answer.substr(sent, 1) : "x") || !server.Sleep(20ms))
                return false;
    }));
    ExpectDroppedAtTheDeadline(web, [&] { return sent > answer.size() && LogHas("UCF RAW File data received"); });
}

} // namespace
} // namespace main_window_test
