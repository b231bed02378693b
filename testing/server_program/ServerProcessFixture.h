#pragma once
// The server program as a user meets it: installed and registered under the test's state root,
// on a private session bus, with the telephony server simulator of this process over TLS (its CA
// in the user's "ROOT" store) and the user's settings written by `qx-sp-client setup`. This
// process is one client of the program (COM starts the program for it), `qx-sp-client`
// processes are others.
//
// The test process adopts the orphaned server program (a child subreaper), so it can wait for
// the program's exit code and kill it.

#include "testing/bus/BusFixture.h"
#include "testing/peer_process/PeerProcess.h"
#include "testing/server_program/ServerInstallation.h"

#include "server_process/contract/IQXSP.h"
#include "testing/qxsp_events/EventSink.h"
#include "testing/telephony_server/TelephonyServer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace server_process_e2e {

using Lines = std::vector<std::string>;
using qxsp_test::CPeerProcess;

inline constexpr const char *kUser = "alice@example.com";
inline constexpr const char *kPassword = "Opal-7-Harbour";
// The key of the user's settings, as the registry's text form names it.
inline constexpr const char *kUserSettings = "HKEY_CURRENT_USER\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings";

// This process as a client: the automation object, the cookie it took and a sink whose events
// are kept as lines ("OnSessionStateChanged 2"). Events arrive while the test pumps its messages,
// and the server waits for each client's sink in turn: every wait of the test pumps.
class CTestClient {
public:
    ~CTestClient() { Release(); }
    // Creates the object (COM starts the program when none runs), takes the cookie, advises.
    HRESULT Connect();
    void Release();
    IQXSP *operator->() const { return m_object; }
    LONG Cookie() const { return m_cookie; }
    Lines Events() const;
    // Pumps this thread's messages until `condition` holds for the events; false after 60 s.
    bool WaitFor(const std::function<bool(const Lines &)> &condition) const;

private:
    IQXSP *m_object = nullptr;
    qxsp_test::CEventSink *m_sink = nullptr;
    DWORD m_adviseCookie = 0;
    LONG m_cookie = 0;
};

// Pumps this thread's messages until `condition` holds; false after 60 s.
bool Pumping(const std::function<bool()> &condition);
// True when `expected` appear in `lines` in this order (other lines may come between).
bool InOrder(const Lines &lines, const Lines &expected);
// The lines that start with `prefix` (kept whole).
Lines Starting(const Lines &lines, const std::string &prefix);

class ServerProcessTest : public qxsp_test::BusFixture {
protected:
    // A state root with `namePart` in its name, and so the installation under it (BusFixture).
    using qxsp_test::BusFixture::BusFixture;
    void SetUp() override;
    void TearDown() override;
    // What the telephony server simulator holds for the user (its user and password are the
    // installation's own).
    virtual testing_telephony::SAccount Account() const { return {}; }

    // This process connects (COM starts the program when none runs) and logs in; it returns once
    // the services have reached it.
    void LogIn();
    // Writes the user's settings with `password`, as `qx-sp-client setup` does.
    void WriteUserSettings(const std::string &password);
    // Pumps until the client printed `line` (or, with `prefix`, a line that starts with it).
    static bool WaitForLine(CPeerProcess &client, const std::string &line, bool prefix = false);
    // A `qx-sp-client` run with these commands.
    CPeerProcess &StartClient(std::vector<std::string> commands);
    // The same in another desktop session of the user (a session bus of its own, the same state
    // root): it starts a server program of its own there. Null when that bus could not be started.
    CPeerProcess *StartClientInOtherSession(std::vector<std::string> commands);
    // Runs a program to its end (no event reaches this process meanwhile): its exit code.
    static int RunToEnd(std::vector<std::string> argv, const std::string &input = "");

    // The running server program this test adopted (the newest), 0 when there is none.
    pid_t ServerPid() const;
    // The file name of the page of a kind ("SearchResults") that the running program wrote for
    // the client of `cookie`.
    std::string RequestersPageName(const std::string &kind, LONG cookie) const;
    // Waits for the adopted program `pid` to end: its exit code, or -1 when it did not end by
    // itself in time (it is then killed) or was killed.
    static int WaitForExit(pid_t pid);
    // Runs a program to its end while serving this client's events: its exit code.
    static int RunPumping(std::vector<std::string> argv);
    // The path of every file under the state root that holds `secret`.
    std::vector<std::string> FilesHolding(const std::string &secret) const;
    // The server program's log as it is now ("" before it has one).
    std::string ServerLog() const;

    std::unique_ptr<CServerInstallation> m_installation;
    testing_telephony::TelephonyServer *m_telephony = nullptr; // the installation's simulator
    CTestClient m_client;
    std::vector<std::unique_ptr<CPeerProcess>> m_clients;
    std::unique_ptr<testing_bus::COtherSessionBus> m_otherSession; // made when first used
};

} // namespace server_process_e2e
