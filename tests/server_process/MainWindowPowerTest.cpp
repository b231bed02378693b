// The system's sleep and wake-up reach the main window as power events: a stand-in for logind
// on a private bus announces them with PrepareForSleep.

#include "testing/bus/PrivateBus.h"
#include "tests/server_process/MainWindowFixture.h"

#include "platform/ui/PowerEvents.h"
#include "testing/application/RecordingToolbarController.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cstdlib>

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

} // namespace
} // namespace main_window_test
