// The browser window closed while one of the services toolbar's handlers waits for the server
// (qx-fake-sp holding the call's answer): the close, served inside that wait, lets go of the band and
// destroys the window with the toolbar's; the handler, once the answer comes, stops there: it asks
// the server nothing more and touches nothing of the toolbar after it (the sanitizer builds check).
#include "tests/ie_toolbars/services/ServicesToolbarFixture.h"

#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace services_test {

namespace {

using Lines = std::vector<std::string>;
using testing_support::Eventually;

constexpr const char *kStopped = "The window went while the server answered";

// The method of the fake's last call ("GetFeatureAvailability 33": "GetFeatureAvailability").
std::string LastMethod(const Lines &calls)
{
    return calls.empty() ? std::string() : calls.back().substr(0, calls.back().find(' '));
}

} // namespace

class ServicesToolbarClosedTest : public ServicesToolbarTest {
protected:
    // What starts a handler: it returns at once, the handler running on the window's thread; the
    // future (if any) ends with the test's own part of the action.
    using Act = std::function<std::future<void>(int window)>;
    struct SCase {
        const char *handler;
        const char *held; // the server call it waits for
        Act act;
        Act prepare = {}; // before the hold, waited for
    };

    void TearDown() override
    {
        // A check that failed while a call was held: the window's thread must not wait for it.
        m_control.ReleaseHeld();
        ServicesToolbarTest::TearDown();
    }

    // A server event, fired from the fake's own loop.
    Act Event(const std::string &line)
    {
        return [this, line](int) {
            EXPECT_EQ(m_control.FireRepeatedly(line, 1), S_OK);
            return std::future<void>();
        };
    }
    // A user's action on one of the toolbar's windows through the driver (which waits for the
    // window to take it), from a thread of its own.
    using Control = HWND (*)(CkiRoIEServicesToolbar &);
    static HWND Itself(CkiRoIEServicesToolbar &toolbar) { return toolbar.m_hWnd; }
    Act User(Control control, std::function<void(CUiDriver &, HWND)> action)
    {
        return [this, control, action](int window) {
            const HWND target = control(Toolbar(window));
            return std::async(std::launch::async, [this, action, target] { action(m_ui, target); });
        };
    }
    // A call of the browser on the window's thread, posted.
    Act Browser(std::function<void(CkiRoIEServicesBar &)> call)
    {
        return [this, call](int window) {
            CkiRoIEServicesBar *band = &Band(window);
            EXPECT_TRUE(PostThreadTask(Host().Window(window)->ThreadId(), [call, band] { call(*band); }));
            return std::future<void>();
        };
    }

    // Every case starts logged in, with recent lists, a profile and an Anywhere location.
    void ScriptLoggedIn()
    {
        ReportLoggedIn();
        ASSERT_EQ(Script({"search-mru Ann", "dial-mru 555", "tarvex 2|0", "location 555|Home|1"}), "");
    }

    // Builds a toolbar, holds the case's call, starts the handler, closes the window while the
    // handler waits, then lets the answer go.
    void RunCase(const SCase &c)
    {
        SCOPED_TRACE(std::string(c.handler) + " waiting for " + c.held);
        ScriptLoggedIn();
        const bool duringBuilding = !c.act;
        if (duringBuilding)
            ASSERT_EQ(Script({std::string("hold ") + c.held}), "");
        const int window = Build(1, !duringBuilding);
        if (c.prepare)
            if (std::future<void> ready = c.prepare(window); ready.valid())
                ready.get();
        const std::size_t stopsBefore = LogCount(kStopped);
        std::future<void> acting;
        if (!duringBuilding) {
            ASSERT_EQ(Script({std::string("hold ") + c.held}), "");
            acting = c.act(window);
        }
        ASSERT_TRUE(Eventually([&] { return m_control.Held() == 1; }));
        ASSERT_EQ(LastMethod(m_control.Calls()), c.held);

        CloseWindow(window); // served while the handler waits
        ASSERT_EQ(m_control.ReleaseHeld(), S_OK);
        ASSERT_TRUE(WaitForThread(window)); // the handler has returned
        if (acting.valid())
            acting.get();

        EXPECT_EQ(LastMethod(m_control.Calls()), c.held) << "the handler asked the server more";
        EXPECT_GT(LogCount(kStopped), stopsBefore);
        m_control.ClearCalls();
    }
};

TEST_F(ServicesToolbarClosedTest, AHandlerOfAServerEventStopsAfterTheCallItWaitedFor)
{
    const SCase cases[] = {
        {"ConnectToolbar", "GetSearchMRUList", {}},
        {"OnSessionStateChanged", "RequestFullUpdate", Event("OnSessionStateChanged 0")},
        {"OnServiceStateChanged", "GetFeatureAvailability", Event("OnServiceStateChanged 0")},
        {"OnServiceConfigChanged", "GetAnywhereLocations", Event("OnServiceConfigChanged 12|1")},
        {"OnTarvexConfigChanged", "GetFeatureAvailability", Event("OnTarvexConfigChanged 1|3")},
        {"OnTelephonyAddCall", "GetConferenceCallsIDs", Event("TelephonyAddCall c1|2|Ann|5551|0")},
        {"OnTelephonyUpdateCall", "GetConferenceCallsIDs", Event("TelephonyUpdateCall c1|3|Ann|5551")},
        {"OnTelephonyRemoveCall", "GetConferenceCallsIDs", Event("TelephonyRemoveCall c1")},
        {"OnTelephonyCallControlInfo", "GetConferenceCallsIDs", Event("TelephonyCallControlInfo c1|-1|0|1")},
        {"OnTelephonyClearSwitchboard", "GetConferenceCallsIDs", Event("TelephonyClearSwitchboard")},
        {"OnRefreshSearchMRU", "GetFeatureAvailability", Event("OnRefreshSearchMRU [Ann,Bob]")},
        {"OnRefreshDialMRU", "GetFeatureAvailability", Event("OnRefreshDialMRU [555]")},
    };
    for (const SCase &c : cases)
        RunCase(c);
}

TEST_F(ServicesToolbarClosedTest, AHandlerOfTheUsersActionStopsAfterTheCallItWaitedFor)
{
    const auto click = [this](int command) {
        return User(&Itself,
                    [command](CUiDriver &ui, HWND toolbar) { ui.ClickToolbarButton(toolbar, command); });
    };
    const auto pick = [this](Control box, std::string entry) {
        return User(box, [entry](CUiDriver &ui, HWND combo) { ui.PickComboEntry(combo, entry); });
    };
    const auto enterInSearchBox = [](CkiRoIEServicesBar &band) {
        MSG message{};
        message.hwnd = ::GetFocus();
        message.message = WM_KEYUP;
        message.wParam = VK_RETURN;
        band.TranslateAcceleratorIO(&message);
    };
    const auto typeInSearchBox = [this](int window) {
        const HWND edit = EditOf(Toolbar(window).SearchBox());
        EXPECT_TRUE(m_ui.Focus(edit));
        EXPECT_TRUE(m_ui.ReplaceText(edit, "Bob"));
        return std::future<void>();
    };
    const SCase cases[] = {
        {"OnCommandReflect", "RequestOptionDialog", click(1001)},
        {"Logon", "Logout", click(2000)},
        {"OnSelchangeSearchText", "RequestSearch",
         pick([](CkiRoIEServicesToolbar &t) { return t.SearchBox().m_hWnd; }, "Ann")},
        {"OnSelchangeDialText", "DialNumber",
         pick([](CkiRoIEServicesToolbar &t) { return t.DialBox().m_hWnd; }, "555")},
        {"OnSelchangeTarvek", "ChangeTarvexProfile",
         pick([](CkiRoIEServicesToolbar &t) { return t.ProfileBox().m_hWnd; }, "Tarvex - Busy")},
        {"OnAnywhereMenuCommand", "ToggleService",
         User(&Itself,
              [](CUiDriver &ui, HWND toolbar) {
                  ui.ChooseMenuItem(3030);
                  ui.ClickDropDown(toolbar, 2018);
              }),
         [this](int) {
             Fire("OnServiceConfigChanged 12|1"); // the menu is built
             return std::future<void>();
         }},
        {"OnToolbarNeedText", "GetUserName",
         User(&Itself, [](CUiDriver &ui, HWND toolbar) { ui.HoverToolbarButton(toolbar, 2000); })},
        {"OnTimer", "GetUserName",
         [this](int) {
             Host().AdvanceClock(CkiRoIEServicesToolbar::kKeepAliveMilliseconds);
             return std::future<void>();
         }},
        {"TranslateAcceleratorIO", "RequestSearch", Browser(enterInSearchBox), typeInSearchBox},
        {"OnWindowStateChanged", "GetFeatureAvailability",
         [this](int window) {
             browser_host::CBrowserWindow *frame = Host().Window(window);
             return std::async(std::launch::async, [frame] { frame->SetUserVisible(false); });
         }},
    };
    for (const SCase &c : cases)
        RunCase(c);
}

} // namespace services_test
