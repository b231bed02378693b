#pragma once
// A Firefox window with the Firefox library: what the window's events last said of each element
// of its toolbar ("event <element> <text>": its value, whether it is enabled, whether it is
// checked). Each event reaches the window's callback on the extension's thread, which reports the
// window's view at once.
//   call EXPORT N          calls the library's export with the number N (ToggleService 3, say)

#include "testing/desktop_session/ClientInstallation.h"
#include "testing/desktop_session/HostClient.h"

#include "hosts/firefox/FirefoxScriptHost.h"

#include <atomic>
#include <string>
#include <vector>

namespace desktop_session {

class CFirefoxClient final : public IHostClient {
public:
    // Returns once the library is loaded and the window is open.
    CFirefoxClient(const SClientLibraries &libraries, CShownLines::Report report);
    // The window closes; what changes meanwhile is not reported.
    ~CFirefoxClient() override;

    bool Act(const std::string &verb, const std::string &argument) override;

private:
    // The extension's thread: a line of the host; an event's is a change of its window.
    void OnHostLine(const std::string &line);
    std::vector<std::string> Shows(int window);

    CShownLines m_shown;
    std::atomic<bool> m_ending{false};
    firefox_host::CFirefoxScriptHost m_firefox;
    int m_window = 0;
};

} // namespace desktop_session
