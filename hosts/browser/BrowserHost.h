#pragma once
// The browser stand-in: one process, several windows (CBrowserWindow, each on its own thread),
// the user's layout they share, and the clock their timers run on. Tests and qx-browser-host
// drive it through these operations; what it did goes to the record ("browser.record").

#include "hosts/browser/BrowserLayout.h"
#include "hosts/browser/BrowserWindow.h"

#include "platform/ui/TimerClock.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace browser_host {

class CBrowserHost {
public:
    // Installs the host's manual clock for every window timer of the process.
    CBrowserHost();
    // Closes the windows still open.
    ~CBrowserHost();
    CBrowserHost(const CBrowserHost &) = delete;
    CBrowserHost &operator=(const CBrowserHost &) = delete;

    // Opens a window; returns its number (1, 2, ...).
    int OpenWindow();
    // False when no such window is open.
    bool CloseWindow(int window);
    std::vector<int> Windows() const;
    // The open window of that number, or null.
    CBrowserWindow *Window(int window) const;

    HRESULT Navigate(int window, const std::string &url);
    bool Minimise(int window);
    bool Restore(int window);
    HRESULT ShowBand(int window, const CLSID &clsid, bool show);
    HRESULT FocusBand(int window, const CLSID &clsid);
    bool SendKey(int window, UINT message, WPARAM key);
    std::vector<SLayoutBand> Layout(int window) const;
    std::vector<SNavigation> Navigations(int window) const;
    std::vector<std::string> Records() const;
    void AdvanceClock(ULONGLONG milliseconds) { m_clock.Advance(milliseconds); }
    CBrowserLayout &UserLayout() { return m_layout; }

private:
    CManualTimerClock m_clock;
    CBrowserLayout m_layout;
    mutable std::mutex m_lock;
    std::map<int, std::unique_ptr<CBrowserWindow>> m_windows;
    int m_next = 1;
};

} // namespace browser_host
