#pragma once
// The user's desktop: the Outlook stand-in with the add-in loaded, one browser stand-in window
// with both toolbars, and the Firefox script stand-in with the Firefox library and one window,
// all in this process; and the server program's incoming-call popups, read from the record of
// the popup control's stand-in. Acts on each client through its own controls, as a user does, and reads
// what each shows as lines of text ("lines box: 5551234 [Active]"), so that a change shows as a
// line that was not there before.

#include "hosts/browser/BrowserHost.h"
#include "hosts/firefox/FirefoxScriptHost.h"
#include "hosts/outlook/OutlookHost.h"
#include "testing/hosts_driver/BrowserDriver.h"
#include "platform/ui/BitmapPixels.h"
#include "testing/ui/UiDriver.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace desktop_session {

// The deliverable libraries the clients load.
struct SClientLibraries {
    std::string outlookAddin;
    std::string servicesToolbar;
    std::string callControlToolbar;
    std::string firefoxLibrary;
    // The add-in's face bitmaps ("face_<id>.bmp"), by which its buttons' faces are named.
    std::string outlookFaces;
    // The MAPI contact loader program, and the mail client's MAPI library (the stand-in) it scans.
    std::string mapiLoader;
    std::string mapiLibrary;
    // The installer's step that writes the machine hive (qx-registry-seed).
    std::string seedTool;
};

// The libraries and programs of this build.
SClientLibraries BuiltLibraries();

// The installer's steps for the clients: the Outlook add-in and the Firefox library registered
// through their own DllRegisterServer, the two toolbar libraries through the seeding tool's register,
// the MAPI contact loader through its -RegServer and the mail client's MAPI library in the
// machine hive; the stand-in of the incoming-call popup control, which records what it shows.
// Then what the user's earlier sessions leave: the Outlook integration with the caller look-up
// switched on in the options, and the user's Outlook contacts, some of them the telephony
// server's callers. The user's profile folder is not made: the session is the user's first
// log-in, whose speed dials page makes it. "" when every step worked, else the one that failed.
std::string InstallClients(const SClientLibraries &libraries);

class CDesktopClients {
public:
    explicit CDesktopClients(const SClientLibraries &libraries);
    // Ends what is still open, as End does.
    ~CDesktopClients();
    CDesktopClients(const CDesktopClients &) = delete;
    CDesktopClients &operator=(const CDesktopClients &) = delete;

    // Starts the three clients; the first of them starts the server program through COM.
    void Start();
    // The user ends the clients: Outlook quits, the Firefox window closes, the browser window closes.
    void End();

    // The user's acts; false where the control is not there to act on.
    bool ClickOutlook(const std::string &tag);
    bool TypeIntoOutlook(const std::string &tag, const std::string &text);
    bool TypeIntoBrowserSearch(const std::string &text);
    bool PickBrowserLine(int index);
    bool ClickBrowserCallControl(int command);
    bool CallFirefox(const std::string &exported, int number);

    // What each client shows now, one line per thing shown. Firefox shows what its window's
    // events last said of each element: its value, whether it is enabled, whether it is checked.
    std::vector<std::string> OutlookShows();
    std::vector<std::string> BrowserShows();
    std::vector<std::string> FirefoxShows();
    // The incoming-call popups the server program showed and closed, in order, as the popup
    // control's stand-in records them.
    std::vector<std::string> PopupShows() const;

private:
    // The id of the add-in's face bitmap that shows these pixels, or "?".
    std::string FaceName(const SPixels &face);
    HWND ServicesBand() const;
    HWND CallControlBand() const;

    const SClientLibraries m_libraries;
    std::unique_ptr<outlook_host::COutlookHost> m_outlook;
    std::unique_ptr<browser_host::CBrowserHost> m_browser;
    CUiDriver m_ui;
    std::unique_ptr<CBrowserDriver> m_browserDriver;
    std::unique_ptr<firefox_host::CFirefoxScriptHost> m_firefox;
    int m_browserWindow = 0;
    int m_firefoxWindow = 0;
    std::vector<std::pair<std::string, SPixels>> m_faces; // read at the first look
};

// The text of an HTML page file, its markup left out and its white space made single: what the
// user reads on it ("" when it cannot be read).
std::string PageText(const std::string &path);

} // namespace desktop_session
