// The system's sleep and wake-up reach the main window as power events: a stand-in for logind
// on a private bus announces them with PrepareForSleep.

#include "testing/bus/PrivateBus.h"
#include "tests/server_process/MainWindowFixture.h"

#include "platform/ui/PowerEvents.h"
#include "testing/application/RecordingToolbarController.h"
#include "testing/loopback/LoopbackRelay.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace main_window_test {
namespace {

using testing_support::Eventually;

// Owns logind's name on the bus and announces sleep and wake-up as logind does.
class CFakeLogind {
public:
    explicit CFakeLogind(const std::string &address)
        : m_connection(sdbus::createSessionBusConnectionWithAddress(address)),
          m_object(sdbus::createObject(*m_connection, "/org/freedesktop/login1"))
    {
        m_connection->requestName("org.freedesktop.login1");
        m_object->registerSignal("PrepareForSleep").onInterface(kManager).withParameters<bool>();
        m_object->finishRegistration();
    }
    void PrepareForSleep(bool sleeping)
    {
        m_object->emitSignal("PrepareForSleep").onInterface(kManager).withArguments(sleeping);
    }

private:
    static constexpr const char *kManager = "org.freedesktop.login1.Manager";
    std::unique_ptr<sdbus::IConnection> m_connection;
    std::unique_ptr<sdbus::IObject> m_object;
};

TEST_F(MainWindowTest, LogindsSleepAndWakeUpReachTheWindowAsPowerEvents)
{
    ASSERT_TRUE(testing_bus::StartPrivateSessionBus());
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    CFakeLogind logind(address);
    // Without credentials a reconnect only asks for them.
    Seed({.credentials = false});
    ASSERT_TRUE(Open());
    testing_application::CCallRecord record;
    testing_application::CRecordingToolbarController clients(record);
    OnWindow([&](CTestMainWindow &window) {
        window.Controller().SetToolbarController(&clients);
        COptionsConfig options = window.Controller().GetOptionsConfig();
        options.GetGeneralConfig().SetAutoReconnect(true);
        window.ApplyOptions(&options);
        window.Controller().SetAutoReconnect(false);
    });
    CPowerEventWatch watch(address);
    ASSERT_TRUE(watch.IsWatching());

    logind.PrepareForSleep(true);
    EXPECT_TRUE(record.WaitFor("OptionsDialogVisible(false)"));
    EXPECT_TRUE(record.WaitFor("ServicesDialogVisible(false)"));
    logind.PrepareForSleep(false);
    EXPECT_TRUE(Eventually([&] {
        bool reconnected = false;
        OnWindow([&](CTestMainWindow &window) { reconnected = window.Controller().IsAutoReconnect(); });
        return reconnected;
    }));
    OnWindow([](CTestMainWindow &window) {
        window.Controller().WaitForWorkerThreads();
        window.Controller().SetToolbarController(nullptr);
    });
}

// After each wake the program asks the server for an answer. A working connection answers and
// stays. One the network dropped while the machine slept, without a word (the server's side
// closed, the program's socket still open), does not: the program learns of it at once, logs in
// again within half a minute of the wake and shows the next call.
TEST_F(MainWindowTest, AfterAWakeTheConnectionIsTestedAndADeadOneLogsInAgainForTheNextCall)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(testing_bus::StartPrivateSessionBus());
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    CFakeLogind logind(address);
    testing_loopback::LoopbackRelay network(m_server->SecurePort());
    Seed({.autoLoginStartup = true, .autoReconnect = true, .port = std::to_string(network.Port())});
    ASSERT_TRUE(Open());
    testing_application::CCallRecord record;
    testing_application::CRecordingToolbarController clients(record);
    OnWindow([&](CTestMainWindow &window) { window.Controller().SetToolbarController(&clients); });
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    // The services session stands once the services are read.
    ASSERT_TRUE(m_server->WaitForReceived("UserAnonymousCallRejectionGetRequest"));
    CPowerEventWatch watch(address);
    ASSERT_TRUE(watch.IsWatching());
    const auto versionRequests = [&] {
        const std::vector<std::string> received = m_server->Received();
        return std::count_if(received.begin(), received.end(), [](const std::string &document) {
            return document.find("SystemSoftwareVersionGetRequest") != std::string::npos;
        });
    };

    // A wake on a connection that still works: the server answers the test, nothing else happens.
    const auto asked = versionRequests();
    logind.PrepareForSleep(true);
    logind.PrepareForSleep(false);
    ASSERT_TRUE(Eventually([&] { return versionRequests() == asked + 1; }));
    OnWindow([](CTestMainWindow &window) { window.Controller().WaitForWorkerThreads(); });
    EXPECT_EQ(m_server->Scenario().RegistrationCount(), 1);
    EXPECT_EQ(StateText(), "LOGGED_IN");

    logind.PrepareForSleep(true);
    network.DropSilently();
    logind.PrepareForSleep(false);
    EXPECT_TRUE(Eventually([&] { return m_server->Scenario().RegistrationCount() == 2; }, 30s));
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    ASSERT_TRUE(Eventually([&] { return m_server->Scenario().IsLoggedIn(); }));
    ASSERT_TRUE(m_server->Push(m_server->Scenario().Calls().IncomingCall("5551234", "Ann Example")));
    EXPECT_TRUE(Eventually([&] { return !record.Calls("TelephonyAddCall(call-1, 8, 5551234").empty(); }))
        << testing::PrintToString(record.Calls());
    OnWindow([](CTestMainWindow &window) {
        window.Controller().WaitForWorkerThreads();
        window.Controller().SetToolbarController(nullptr);
    });
}

// What the power watch logged.
std::mutex g_watchLogLock;
std::vector<std::string> g_watchLog;

void RecordWatchLog(const std::string &line)
{
    std::lock_guard lock(g_watchLogLock);
    g_watchLog.push_back(line);
}

std::vector<std::string> WatchLog()
{
    std::lock_guard lock(g_watchLogLock);
    return g_watchLog;
}

// The system bus restarted: the watch loses it, which costs the process nothing but the power
// events meanwhile; it says so once, and once the bus is back it hears logind again.
TEST_F(MainWindowTest, ThePowerWatchOutlivesItsBusAndHearsLogindAgainOnceTheBusIsBack)
{
    Seed({.credentials = false});
    ASSERT_TRUE(Open());
    testing_application::CCallRecord record;
    testing_application::CRecordingToolbarController clients(record);
    OnWindow([&](CTestMainWindow &window) { window.Controller().SetToolbarController(&clients); });
    const std::string address = "unix:path=" + StateRootPath() + "/system_bus_socket";
    auto bus = std::make_unique<testing_bus::CBusDaemon>(address);
    ASSERT_EQ(bus->Address().rfind(address, 0), 0u) << bus->Address();
    auto logind = std::make_unique<CFakeLogind>(bus->Address());
    constexpr DWORD kRewatchMs = 50;
    // As the system bus's, the address names no daemon instance (a guid): the next one there is as good.
    CPowerEventWatch watch(address, &RecordWatchLog, kRewatchMs);
    ASSERT_TRUE(watch.IsWatching());

    logind.reset();
    bus->End();
    ASSERT_TRUE(Eventually([&] { return !watch.IsWatching(); }));
    // Several rewatch intervals pass without a bus: each failed attempt is silent.
    ASSERT_TRUE(Eventually([&] { return WatchLog().size() == 1; }));
    const std::vector<std::string> lost = WatchLog();
    EXPECT_NE(lost.front().find("The system bus was lost"), std::string::npos) << lost.front();

    bus = std::make_unique<testing_bus::CBusDaemon>(address);
    ASSERT_FALSE(bus->Address().empty());
    logind = std::make_unique<CFakeLogind>(bus->Address());
    ASSERT_TRUE(Eventually([&] { return watch.IsWatching(); }));
    logind->PrepareForSleep(true);
    EXPECT_TRUE(record.WaitFor("OptionsDialogVisible(false)"));
    const std::vector<std::string> log = WatchLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log.back().find("The system bus is back"), std::string::npos) << log.back();
    OnWindow([](CTestMainWindow &window) { window.Controller().SetToolbarController(nullptr); });
}

} // namespace
} // namespace main_window_test
