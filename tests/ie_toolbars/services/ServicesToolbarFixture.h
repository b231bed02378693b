#pragma once
// A services toolbar test: qx-fake-sp on a private bus (scripted before the toolbar is built), an
// installation with a language file of the toolbar's English texts, a browser stand-in window on
// its own thread, and a services band made in the test's process and sited in the window's rebar.
// Build() returns once the toolbar's posted building has run.

#include "ie_toolbars/services/kiRoIEServicesBar.h"

#include "hosts/browser/BrowserHost.h"
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/ui/UiDriver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace services_test {

class ServicesToolbarTest : public testing_fake_sp::FakeServerProgramTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens `count` browser windows with a services band in each, whose toolbars build at once on
    // their windows' threads; returns the number of the first (1, 2, ...) once all are built (or,
    // not `waitForBuilding`, once their building is on its way).
    int Build(int count = 1, bool waitForBuilding = true);
    // Closes the browser window as the browser does: the band gets CloseDW and SetSite(null), the
    // browser's hold on it goes, then the frame is destroyed with every window in it. It runs on
    // the window's thread as a sent message does, so it is served also while that thread waits for
    // the server.
    void CloseWindow(int window);
    // Waits until the window's thread has handled everything posted to it so far (its windows may
    // have gone).
    bool WaitForThread(int window);
    CkiRoIEServicesBar &Band(int window = 1) const { return *m_bands.at(window - 1); }
    CkiRoIEServicesToolbar &Toolbar(int window = 1) const { return Band(window).GetToolbar(); }
    HWND ToolbarWindow(int window = 1) const { return Toolbar(window).m_hWnd; }
    browser_host::CBrowserHost &Host() const { return *m_host; }
    void OnThread(int window, const std::function<void()> &task) const;
    void OnThread(const std::function<void()> &task) const { OnThread(1, task); }

    // The toolbar's buttons in order: the command ids, "|" for a separator.
    std::string Layout(int window = 1);
    // The fake's calls without the feature queries (each box reset asks again).
    std::vector<std::string> Commands();
    // Waits until the fake has received `call` (a timer's work is done when the window's loop has
    // nothing posted left, so the test waits for what it did).
    bool WaitForCommand(const std::string &call);
    // The edit of one of the toolbar's boxes.
    HWND EditOf(CHintComboBox &box) const;

    // Installation state, before Build.
    static void SeedRegistry(const std::string &text);
    void SeedLinks(const std::string &values);
    void SeedCustom(const std::string &values);
    void WriteConfFile(const std::string &name, const std::string &content) const;
    std::string LogText() const;
    // How often the log holds `text`; waits until it holds it `count` times (false if it never does).
    std::size_t LogCount(const std::string &text) const;
    bool WaitForLogCount(const std::string &text, std::size_t count) const;
    std::string Script(const std::vector<std::string> &lines);
    // The server's full update fails, so no event changes the buttons as they were built.
    void KeepBuiltStates();
    // The server's full update reports the session and the services logged in (before Build).
    void ReportLoggedIn();
    // The session state the server reports from now on, fired at once.
    void ChangeSession(ESPSessionState state);
    // Fires the event lines (testing/qxsp_events) to every client; they have been handled on return.
    void Fire(const std::string &lines);
    // The button's state bits; -1 when there is no such button.
    int ButtonState(int command, int window = 1);
    // How often the fake was asked `call`.
    std::size_t CallCount(const std::string &call);
    static std::string Feature(ESPFeatureAvailability feature, ESPFeatureState state);

    CUiDriver m_ui;

private:
    std::string m_install;
    std::unique_ptr<browser_host::CBrowserHost> m_host;
    std::vector<CComPtr<CkiRoIEServicesBar>> m_bands;
};

} // namespace services_test
