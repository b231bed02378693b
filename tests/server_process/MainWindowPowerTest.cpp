// The system's sleep and wake-up reach the main window as power events: a stand-in for logind
// on a private bus announces them with PrepareForSleep.

#include "testing/bus/PrivateBus.h"
#include "tests/server_process/MainWindowFixture.h"

#include "platform/ui/PowerEvents.h"
#include "server_process/ErrorMessages.h"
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

// The program logged in behind a network the test can drop silently (the server's side closed,
// the program's socket still open, as after a change of Wi-Fi or a NAT that forgot the
// connection while the machine slept), with logind on the session bus announcing sleep and wake.
class MainWindowWakeTest : public MainWindowTest {
protected:
    void LogInBehindTheNetwork(bool autoReconnect)
    {
        ASSERT_TRUE(testing_bus::StartPrivateSessionBus());
        const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        m_logind = std::make_unique<CFakeLogind>(address);
        m_network = std::make_unique<testing_loopback::LoopbackRelay>(m_server->SecurePort());
        Seed({.autoLoginStartup = true, .autoReconnect = autoReconnect, .port = std::to_string(m_network->Port())});
        ASSERT_TRUE(Open());
        OnWindow([&](CTestMainWindow &window) { window.Controller().SetToolbarController(&m_clients); });
        ASSERT_TRUE(WaitForState("LOGGED_IN"));
        // The services session stands once the services are read.
        ASSERT_TRUE(m_server->WaitForReceived("UserAnonymousCallRejectionGetRequest"));
        m_watch = std::make_unique<CPowerEventWatch>(address);
        ASSERT_TRUE(m_watch->IsWatching());
    }
    void TearDown() override
    {
        if (m_hwnd)
            OnWindow([](CTestMainWindow &window) {
                window.Controller().WaitForWorkerThreads();
                window.Controller().SetToolbarController(nullptr);
            });
        m_watch.reset();
        MainWindowTest::TearDown();
    }
    // The machine sleeps and wakes; meanwhile the network drops the connection when `drop`.
    void SleepAndWake(bool drop)
    {
        m_logind->PrepareForSleep(true);
        if (drop)
            m_network->DropSilently();
        m_logind->PrepareForSleep(false);
    }
    // The test requests the server received so far.
    std::ptrdiff_t LinkTests() const
    {
        const std::vector<std::string> received = m_server->Received();
        return std::count_if(received.begin(), received.end(), [](const std::string &document) {
            return document.find("SystemSoftwareVersionGetRequest") != std::string::npos;
        });
    }

    testing_application::CCallRecord m_record;
    testing_application::CRecordingToolbarController m_clients{m_record};
    std::unique_ptr<CFakeLogind> m_logind;
    std::unique_ptr<testing_loopback::LoopbackRelay> m_network;
    std::unique_ptr<CPowerEventWatch> m_watch;
};

// After each wake the program asks the server for an answer. A working connection answers and
// stays. One the network dropped while the machine slept does not: the program learns of it at
// once, logs in again within half a minute of the wake and shows the next call.
TEST_F(MainWindowWakeTest, AfterAWakeTheConnectionIsTestedAndADeadOneLogsInAgainForTheNextCall)
{
    using namespace std::chrono_literals;
    LogInBehindTheNetwork(true);
    const std::ptrdiff_t asked = LinkTests();
    SleepAndWake(false);
    ASSERT_TRUE(Eventually([&] { return LinkTests() == asked + 1; }));
    OnWindow([](CTestMainWindow &window) { window.Controller().WaitForWorkerThreads(); });
    EXPECT_EQ(m_server->Scenario().RegistrationCount(), 1);
    EXPECT_EQ(StateText(), "LOGGED_IN");

    SleepAndWake(true);
    EXPECT_TRUE(Eventually([&] { return m_server->Scenario().RegistrationCount() == 2; }, 30s));
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    ASSERT_TRUE(m_server->Push(m_server->Scenario().Calls().IncomingCall("5551234", "Ann Example")));
    EXPECT_TRUE(Eventually([&] { return !m_record.Calls("TelephonyAddCall(call-1, 8, 5551234").empty(); }))
        << testing::PrintToString(m_record.Calls());
}

// Without auto-reconnect the user is told, within half a minute of the wake, that the connection
// was lost, as after any lost connection.
TEST_F(MainWindowWakeTest, WithoutAutoReconnectADeadConnectionFoundAfterAWakeIsToldToTheUser)
{
    using namespace std::chrono_literals;
    LogInBehindTheNetwork(false);
    m_boxes.QueueAnswer(IDCANCEL);
    SleepAndWake(true);
    ASSERT_TRUE(Eventually([&] { return !m_boxes.Shown().empty(); }, 30s));
    EXPECT_EQ(m_boxes.Shown().front().text, ErrorMessageText(ErrorMessageFor(EErrorMessage::ConnectionLost)));
    EXPECT_TRUE(WaitForState("LOG_IN_ERROR"));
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
