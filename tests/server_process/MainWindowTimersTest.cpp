// The main window's timers on the manual timer clock: what each timer hands the controller,
// which repeat, which end after one tick, and the reconnect wait that follows the network.

#include "tests/server_process/MainWindowFixture.h"

#include <algorithm>

namespace main_window_test {
namespace {

using testing_support::Eventually;
// Passed both to the timer starts and to the clock advances, so each advance brings a running
// timer to exactly one due tick.
constexpr int kInterval = 1000;

// Makes auto-reconnect the working option, as the options dialog would.
void TurnOnAutoReconnect(CTestMainWindow &window)
{
    // A local copy: the change reaches the window only through ApplyOptions, and the other options
    // go back as they were.
    COptionsConfig options = window.Controller().GetOptionsConfig();
    options.GetGeneralConfig().SetAutoReconnect(true);
    window.ApplyOptions(&options);
}

TEST_F(MainWindowTest, TheKeepAliveRepeatsUntilStoppedAndTheOfflineTickOnlyWhileTheNetworkIsDown)
{
    Seed();
    ASSERT_TRUE(Open());
    // Fetched on the window's thread and kept, so that the test can read the tick count between
    // the clock's steps.
    CTickCountingController *controller = nullptr;
    OnWindow([&](CTestMainWindow &window) {
        controller = &window.Controller();
        window.StartKeepAliveTimer(kInterval);
    });
    AdvanceAndSettle(kInterval);
    AdvanceAndSettle(kInterval);
    EXPECT_EQ(controller->keepAliveTicks, 2);
    OnWindow([](CTestMainWindow &window) {
        window.StopKeepAliveTimer();
        window.StartOfflineTimer(kInterval);
    });
    AdvanceAndSettle(kInterval);
    // Both timers count in keepAliveTicks, so the unchanged 2 covers two things at once: the
    // keep-alive no longer runs, and the offline timer's tick with the network up is not counted.
    EXPECT_EQ(controller->keepAliveTicks, 2) << "stopped, and the offline tick waits for the network to go";
    // The offline timer is not started again: the one that ticked without effect while the network
    // was up must still be running to count now.
    m_networkUp = false;
    AdvanceAndSettle(kInterval);
    AdvanceAndSettle(kInterval);
    // The 2 keep-alive ticks from before plus one offline tick for each of the two intervals.
    EXPECT_EQ(controller->keepAliveTicks, 4);
    OnWindow([](CTestMainWindow &window) { window.StopOfflineTimer(); });
    AdvanceAndSettle(kInterval);
    EXPECT_EQ(controller->keepAliveTicks, 4);
}

TEST_F(MainWindowTest, TheLoginTimeOutTicksOnceAndNotAtAllWhileAnErrorMessageIsOpen)
{
    Seed();
    ASSERT_TRUE(Open());
    m_boxes.HoldBoxes(true);
    std::optional<int> answer;
    // ShowGuardedBox returns only once the box is answered, so it needs a thread of its own while
    // the test moves the clock and then closes the box.
    HANDLE shower = StartThread([&] { answer = m_window->ShowGuardedBox("error", MB_RETRYCANCEL, false); });
    ASSERT_TRUE(m_boxes.WaitForOpenBox(10000));
    OnWindow([](CTestMainWindow &window) {
        EXPECT_TRUE(window.IsDisconnectSuppressed());
        window.StartDisconnectTimer(kInterval);
    });
    AdvanceAndSettle(kInterval);
    EXPECT_EQ(m_window->Controller().disconnectTicks, 0);
    AdvanceAndSettle(kInterval);
    EXPECT_EQ(m_window->Controller().disconnectTicks, 0) << "the tick killed the timer";

    m_boxes.CloseBox(IDRETRY);
    // The thread writes `answer`, a local captured by reference, so it must have ended before the
    // value is read or the test returns.
    WaitForSingleObject(shower, INFINITE);
    CloseHandle(shower);
    EXPECT_EQ(answer, IDRETRY);
    // The time-out that acts now reports itself with a box of its own, answered as nobody would.
    m_boxes.HoldBoxes(false);
    OnWindow([](CTestMainWindow &window) {
        EXPECT_FALSE(window.IsDisconnectSuppressed());
        window.StartDisconnectTimer(kInterval);
    });
    AdvanceAndSettle(kInterval);
    // A second interval without a new start: a repeating timer would bring the count to 2.
    AdvanceAndSettle(kInterval);
    EXPECT_EQ(m_window->Controller().disconnectTicks, 1);
    // The list keeps closed boxes too: index 0 is the guarded "error" box, index 1 the time-out's
    // own.
    ASSERT_EQ(m_boxes.Shown().size(), 2u);
    EXPECT_EQ(m_boxes.Shown()[1].text.substr(0, 23), "A timeout has occurred ");
}

TEST_F(MainWindowTest, TypedTimersTickOnceEachAndOtherTypesArmNothing)
{
    Seed();
    ASSERT_TRUE(Open());
    const struct {
        int type;
        int ticks;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 0}, {-1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // The counter runs on through all the cases, so each is measured as a difference: type 3
        // starts from the 2 ticks of types 1 and 2 and must end at 3.
        const int before = m_window->Controller().typedTicks;
        OnWindow([&](CTestMainWindow &window) { window.StartTypedTimer(c.type, kInterval); });
        AdvanceAndSettle(kInterval);
        AdvanceAndSettle(kInterval);
        EXPECT_EQ(m_window->Controller().typedTicks - before, c.ticks);
    }
}

TEST_F(MainWindowTest, TheReconnectWaitIsArmedOnceWaitsForTheNetworkAndThenLogsIn)
{
    Seed();
    ASSERT_TRUE(Open());
    // The network goes down before the first attempt, since arming is also refused while it is up,
    // as the end of this test shows.
    m_networkUp = false;
    OnWindow([](CTestMainWindow &window) {
        EXPECT_FALSE(window.ArmReconnectTimer()) << "auto-reconnect is off";
        TurnOnAutoReconnect(window);
        EXPECT_TRUE(window.ArmReconnectTimer());
        EXPECT_FALSE(window.ArmReconnectTimer()) << "armed already";
    });
    // This tick finds no network, so it must arm the next wait instead of logging in.
    AdvanceAndSettle(kRetryInterval);
    OnWindow([](CTestMainWindow &window) {
        EXPECT_TRUE(window.IsReconnectWaitArmed()) << "armed again while the network is down";
        EXPECT_EQ(window.Controller().GetSessionState(), CApplicationController::SP_NOT_LOGGED_IN);
    });
    EXPECT_TRUE(m_server->Received().empty());

    m_networkUp = true;
    AdvanceAndSettle(kRetryInterval);
    OnWindow([](CTestMainWindow &window) {
        EXPECT_FALSE(window.IsReconnectWaitArmed());
        EXPECT_TRUE(window.Controller().IsAutoReconnect());
    });
    EXPECT_TRUE(WaitForState("LOGGED_IN"));
    AdvanceAndSettle(kRetryInterval);
    // The earlier wait was seen to end above, so this refusal is not the "armed already" one.
    OnWindow([](CTestMainWindow &window) { EXPECT_FALSE(window.ArmReconnectTimer()) << "the network is up"; });
}

TEST_F(MainWindowTest, OnceLoggedInTheKeepAliveReachesTheServer)
{
    Seed({.autoLoginStartup = true});
    ASSERT_TRUE(Open());
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    // The state shows before the login has armed the keep-alive and ended its own time-out; the
    // services are read only after that, so the clock may move once the first read arrives.
    ASSERT_TRUE(m_server->WaitForReceived("UserAnonymousCallRejectionGetRequest"));
    // Counts afresh over everything received so far, so it can be polled until the request
    // arrives.
    const auto statusRequests = [&] {
        const std::vector<std::string> received = m_server->Received();
        return std::count_if(received.begin(), received.end(),
                             [](const std::string &document) { return document.find("serverStatus") != std::string::npos; });
    };
    // With none sent before the clock moves, the single request expected below can only come from
    // the keep-alive's tick.
    EXPECT_EQ(statusRequests(), 0);
    AdvanceAndSettle(kKeepAlive);
    EXPECT_TRUE(Eventually([&] { return statusRequests() == 1; }));
}

} // namespace
} // namespace main_window_test
