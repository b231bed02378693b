#pragma once
// A user's session on the desktop as a table of steps: what the user does through a client's own
// controls (or what the telephony server does), and what each client must show for it. The
// session prints what every client shows as it changes ("browser: call-control toolbar: lines
// box enabled [5551234 [Active]]"), as each client's process tells it (DesktopClients.h), and the
// server program's incoming-call popups as the popup control's record gets them
// (PopupRecordWatch.h); for each step the time from its action to the first and to the last
// client that showed its effect, measured to the moment each client's own process saw it; and
// the server program's memory after the log-in. Nothing is polled: the session waits for the
// lines as they come. It stops at the first step whose effect does not reach a client that should
// show it.

#include "testing/desktop_session/DesktopClients.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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

// A line a client showed, and when its process saw it.
struct SShownLine {
    std::string client;
    std::string line;
    Clock::time_point at;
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
    // client that should show it and every client ended well, else the line that says which step
    // failed where (or which client did not end well).
    std::string Run(const std::vector<SStep> &steps);
    // Every line the clients showed, in the order they reached this process.
    std::vector<SShownLine> Shown() const;

private:
    std::string RunSteps(const std::vector<SStep> &steps);
    std::string RunStep(std::size_t number, const SStep &step);
    // Any thread: a line that came into what a client shows.
    void OnShown(const std::string &client, const std::string &line, Clock::time_point at);
    void OnEnded(const std::string &client);
    // Prints a line of the session's own.
    void Say(const std::string &line);
    // Waits until every one of `shows` is shown from `start` on; "" then, else the client that
    // did not show which.
    std::string WaitForShown(Clock::time_point start, const std::vector<SShown> &shows);
    // The first line `client` showed from `start` on that holds `text`, or null (under m_lock).
    const SShownLine *FindShown(Clock::time_point start, const SShown &shown) const;
    void PrintServerMemory();

    CDesktopClients &m_clients;
    ITelephonySide &m_telephony;
    std::ostream &m_out;
    const std::chrono::milliseconds m_patience;
    mutable std::mutex m_lock; // what follows, and the output
    std::condition_variable m_changed;
    std::vector<SShownLine> m_shown;
    std::vector<std::string> m_ended; // clients whose process ended before their time
};

} // namespace desktop_session
