#pragma once
// A browser window with both toolbars: what it shows of them (each toolbar's shown buttons with
// their state and image, the dial boxes enabled or not, the lines box with its entries) and every
// page it navigated to, with its text. The toolbars' windows (each band's window and everything in
// it) are subclassed and the browser's DocumentComplete is sunk: whatever reaches them posts the
// client one look on the window's thread, which runs once that message or call is over. The reads
// of a look reach the same windows and post none.
//   search TEXT            types TEXT into the services toolbar's search box and presses Enter
//   pick-line N            picks entry N (from 0) of the call-control toolbar's lines box
//   click-call-control N   clicks the call-control toolbar's button of command N

#include "testing/desktop_session/HostClient.h"

#include "hosts/browser/BrowserHost.h"
#include "testing/hosts_driver/BrowserDriver.h"
#include "testing/ui/UiDriver.h"

#include <string>
#include <vector>

namespace desktop_session {

class CBrowserClient final : public IHostClient {
public:
    // Returns once the window is open, its bands are up and their first view was reported. One
    // browser client per process.
    explicit CBrowserClient(CShownLines::Report report);
    // The window closes; what changes meanwhile is not reported.
    ~CBrowserClient() override;

    bool Act(const std::string &verb, const std::string &argument) override;

private:
    class CDocumentSink;

    static LRESULT WatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // On the window's thread from here on.
    void Watch();
    void Unwatch();
    void Changed();
    void Look();
    std::vector<std::string> Shows();

    CShownLines m_shown;
    browser_host::CBrowserHost m_browser;
    CUiDriver m_ui;
    CBrowserDriver m_driver;
    int m_window = 0;
    browser_host::CBrowserWindow *m_frame = nullptr;
    HWND m_services = nullptr;
    HWND m_callControl = nullptr;
    bool m_lookDue = false;
    bool m_looking = false;
    bool m_ending = false;
    std::vector<std::string> m_pages; // a line per navigation, read once
    CComPtr<IDispatch> m_sink;
    DWORD m_sinkCookie = 0;
};

} // namespace desktop_session
