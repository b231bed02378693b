#pragma once
// A call-control toolbar test: qx-fake-sp on a private bus (scripted before the toolbar is built),
// an installation with a language file of the toolbar's English texts, browser stand-in windows on
// their own threads, and in each a call-control band (after a services band where asked) made in
// the test's process and sited in the window's rebar. Build() returns once the toolbars are built.

#include "ie_toolbars/call_control/kiRoIECallControlBar.h"
#include "ie_toolbars/services/kiRoIEServicesBar.h"

#include "hosts/browser/BrowserHost.h"
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/ui/UiDriver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace call_control_test {

using Lines = std::vector<std::string>;

class CallControlToolbarTest : public testing_fake_sp::FakeServerProgramTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens `count` browser windows, each with a call-control band (and a services band before it
    // when `withServices`); returns the number of the first window (1, 2, ...) once all are built.
    int Build(int count = 1, bool withServices = false);
    CkiRoIECallControlToolbar &Toolbar(int window = 1) const { return m_windows.at(window - 1).callControl->GetToolbar(); }
    CkiRoIECallControlBar &Band(int window = 1) const { return *m_windows.at(window - 1).callControl; }
    CkiRoIEServicesToolbar &ServicesToolbar(int window = 1) const
    {
        return m_windows.at(window - 1).services->GetToolbar();
    }
    HWND ToolbarWindow(int window = 1) const { return Toolbar(window).m_hWnd; }
    HWND LinesBox(int window = 1) const { return Toolbar(window).LinesBox().m_hWnd; }
    browser_host::CBrowserHost &Host() const { return *m_host; }
    void OnThread(int window, const std::function<void()> &task) const;

    // The toolbar's buttons in order (command ids).
    std::string Layout(int window = 1);
    // The call buttons enabled, of 2002 2029 2031 2030 2032 2033 in that order.
    std::string EnabledCallButtons(int window = 1);
    const SToolbarButton Button(int command, int window = 1);
    // The calls that command the server (dial, answer, hold, transfers, conference, end, selection).
    Lines Commands();
    bool WaitForCommand(const std::string &call);

    std::string Script(const Lines &lines);
    static std::string Feature(ESPFeatureAvailability feature, ESPFeatureState state);
    // Fires the events (FakeQXSPControl's event lines), each handled by every toolbar on return.
    void Fire(const Lines &events);
    std::size_t LogCount(const std::string &text) const;

    CUiDriver m_ui;

private:
    struct SWindow {
        CComPtr<CkiRoIEServicesBar> services;
        CComPtr<CkiRoIECallControlBar> callControl;
    };
    std::unique_ptr<browser_host::CBrowserHost> m_host;
    std::vector<SWindow> m_windows;
};

} // namespace call_control_test
