#pragma once
// A user's session on the desktop as a table of steps: what the user does through a client's own
// controls (or what the telephony server does), and what each client must show for it. The
// session prints what every client shows as it changes ("browser: call-control toolbar: lines
// box enabled [5551234 [Active]]"), the time from each step's action to the first client that
// shows its effect, and the server program's memory after the log-in; it stops at the first
// step whose effect does not reach a client that should show it.

#include "testing/desktop_session/DesktopClients.h"

#include "server_process/contract/IQXSP.h"
#include "testing/qxsp_events/EventSink.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace desktop_session {

// The telephony server the user's line is on: the demo program, or a test's simulator.
class ITelephonySide {
public:
    virtual ~ITelephonySide() = default;
    // Rings the user's line with a caller's terminating call; false when it cannot.
    virtual bool Ring(const std::string &number, const std::string &name) = 0;
    // Reports the do-not-disturb service as the hosted server does after a change.
    virtual bool ReportDoNotDisturb(bool on) = 0;
};

// A client that must show a line holding `text` after the step's action.
struct SShown {
    // "outlook", "browser", "firefox", "popup" (the server program's incoming-call popups), or
    // "server" (events the server sent)
    std::string client;
    std::string text;
};

struct SStep {
    std::string action;
    std::function<bool(CDesktopClients &, ITelephonySide &)> act;
    std::vector<SShown> shows;
    bool memoryAfter = false; // print the server program's memory once the step is shown
};

// The scripted session: log in from Outlook, search from the browser, dial from Outlook, a
// caller rings, hold and end from the browser, do-not-disturb from Firefox, log out from Outlook.
std::vector<SStep> ScriptedSession();

// A line a client showed, and when.
struct SShownLine {
    std::string client;
    std::string line;
    std::chrono::steady_clock::time_point at;
};

class CDesktopSession {
public:
    // `patience`: how long a step's effect may take to reach every client.
    CDesktopSession(CDesktopClients &clients, ITelephonySide &telephony, std::ostream &out,
                    std::chrono::milliseconds patience);
    ~CDesktopSession();
    CDesktopSession(const CDesktopSession &) = delete;
    CDesktopSession &operator=(const CDesktopSession &) = delete;

    // Starts the clients, runs the steps, ends the clients. "" when every step reached every
    // client that should show it, else the line that says which step failed where.
    std::string Run(const std::vector<SStep> &steps);
    // Every line the clients showed, in order.
    const std::vector<SShownLine> &Shown() const { return m_shown; }

private:
    struct SView {
        std::string client;
        std::function<std::vector<std::string>()> lines;
        bool printed;
        std::vector<std::string> last;
    };

    std::string RunStep(std::size_t number, const SStep &step);
    // Serves this thread's messages, reads every client and prints what changed.
    void Look();
    // Looks until `done` holds; false when the patience ran out first.
    bool LookUntil(const std::function<bool()> &done);
    // The first line `client` showed from `from` on that holds `text`, or null.
    const SShownLine *FindShown(std::size_t from, const SShown &shown) const;
    void ConnectWatcher();
    void ReleaseWatcher();
    void PrintServerMemory();

    CDesktopClients &m_clients;
    ITelephonySide &m_telephony;
    std::ostream &m_out;
    const std::chrono::milliseconds m_patience;
    std::vector<SView> m_views;
    std::vector<SShownLine> m_shown;
    // A plain client of the server program beside the user's three: it hears what the server
    // announces to no client (the log-in's speed dials page, after which a search may start).
    IQXSP *m_watcher = nullptr;
    qxsp_test::CEventSink *m_watcherSink = nullptr;
    DWORD m_watcherCookie = 0;
};

} // namespace desktop_session
