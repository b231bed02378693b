#pragma once
// A client of the server process over the COM contract, for demonstrations and tests. It
// creates the automation object (COM starts the server when none runs), takes its cookie and
// advises a sink that prints every event as one line, then runs its commands in order:
//
//   setup HOST PORT USER   writes the user's settings (the password is the next line of stdin)
//   trust PEMFILE          adds the file's certificates to the user's "ROOT" store
//   login | logout | group | personal | history | calls
//   services               opens the services dialog, or closes it when it is open
//   update                 asks the server to send its whole state again (as a real client does
//                          once connected), the session state first
//   wait-state N           waits (30 s at most) for OnSessionStateChanged N since the last wait
//   wait-page              waits (30 s at most) for a page shown for this client's cookie since
//                          the last wait (the server runs one directory search at a time)
//   dial NUMBER | search TEXT | answer ID | hold ID | unhold ID | end ID
//   remove-log all|missed:ID|received:ID|placed:ID
//                          removes call logs, as a client's history page does
//   toggle SERVICE         toggles a service (its ESPModifyServices number)
//   profile N              changes the express profile
//   anywhere NUMBER        switches the Anywhere location of that number on or off
//   events SECONDS         prints events for that long, or until standard input ends
//   input                  runs the commands that come on standard input, a line each (the
//                          command's one argument is the rest of its line: "search Ann Smith"),
//                          each as it comes, printing "done <line>" once it returned (or
//                          "failed <line>"), until standard input ends
//
// Like the real clients, it creates the user's profile folder (where the server writes this
// user's directory pages) whenever the session state 2 (logged in) reaches it; the installation
// folder, whose images the profile gets a copy of, is read from the registry as they read it.
// When the server drops it from its events (it did not take one in time: its process was stopped),
// it catches up as soon as its messages are served again: it prints "dropped", advises again, asks
// for the whole state and lists the current calls.
//
// Output, one line each: "cookie N" (once the sink is advised), "event <name> <arguments, separated by |>", for a page
// shown for this client's cookie "page <path>" and "text <the page's text without markup>",
// "call <id>|<state>|<name>|<number>|<personality>" per current call then "calls <count>",
// "dropped", "failed <command> 0x<HRESULT>", "timeout <command>".

#include "server_process/contract/IQXSP.h"

#include "platform/com/ComTypes.h"

#include <ostream>
#include <string>
#include <vector>

namespace qx_sp_client {

class CSPClient {
public:
    explicit CSPClient(std::ostream &out) : m_out(out) {}
    ~CSPClient();
    CSPClient(const CSPClient &) = delete;
    CSPClient &operator=(const CSPClient &) = delete;

    // 0 when every command ran and succeeded, 1 when one failed or timed out, 2 for arguments
    // that are no command list.
    int Run(const std::vector<std::string> &arguments);

private:
    struct SCommand;
    struct SStep {
        const SCommand *command;
        std::vector<std::string> arguments;
    };

    bool Parse(const std::vector<std::string> &arguments, std::vector<SStep> &steps) const;
    bool Connect();
    void Disconnect();
    bool RunStep(const SStep &step);
    // Dispatches this thread's messages until `done` holds or `milliseconds` pass; false on time.
    template <class Done> bool Pump(unsigned milliseconds, Done done);
    void OnEvent(DISPID dispid, const std::string &line);
    void PrintPage(const std::string &path);
    void CreateUserProfileFolder();
    void CatchUp();
    bool Report(const std::string &command, HRESULT hr);
    bool ListCalls();
    bool WatchInput();
    bool RunInput();

    std::ostream &m_out;
    IQXSP *m_object = nullptr;
    IUnknown *m_sink = nullptr;
    DWORD m_adviseCookie = 0;
    LONG m_cookie = 0;
    std::vector<LONG> m_states;      // every session state seen
    std::size_t m_statesWaited = 0;  // states that an earlier wait-state used up
    std::size_t m_pages = 0;         // pages shown for this client's cookie
    std::size_t m_pagesWaited = 0;   // pages that an earlier wait-page used up
    bool m_watchingInput = false;
};

} // namespace qx_sp_client
