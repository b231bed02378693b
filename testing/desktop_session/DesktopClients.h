#pragma once
// The user's desktop, each client in a process of its own as on a user's desktop
// (qx-desktop-client): Outlook with the add-in, a browser window with both toolbars, and a Firefox
// window with the Firefox library. The user's acts go to the process that owns the client's
// controls, and each returns once that process has done it; what each client shows comes as it
// changes, with the time its own process saw it (ClientChannel.h).

#include "testing/desktop_session/ClientInstallation.h"

#include "testing/desktop_session/ClientChannel.h"
#include "testing/peer_process/PeerProcess.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace desktop_session {

class CDesktopClients {
public:
    // What the clients' processes tell, on their reader threads: a line that came into what a
    // client ("outlook", "browser", "firefox") shows, and a client's process that ended before
    // End.
    struct SObserver {
        std::function<void(const std::string &client, const std::string &line, Clock::time_point at)> shown;
        std::function<void(const std::string &client)> ended;
    };

    explicit CDesktopClients(const SClientLibraries &libraries);
    // Ends what is still running, as End does.
    ~CDesktopClients();
    CDesktopClients(const CDesktopClients &) = delete;
    CDesktopClients &operator=(const CDesktopClients &) = delete;

    // Starts the three clients one after the other, each once the one before is up; the first of
    // them starts the server program through COM. Throws when one does not start.
    void Start(SObserver observer);
    // The clients' processes, in the order they started: (client, process id).
    std::vector<std::pair<std::string, pid_t>> Processes() const;
    // The user ends the clients: Outlook quits, the Firefox window closes, the browser window
    // closes; each process is waited for. "" when each ended with exit code 0, else which did not.
    std::string End();

    // The user's acts; false where the control is not there to act on, or the client's process
    // has gone.
    bool ClickOutlook(const std::string &tag);
    bool TypeIntoOutlook(const std::string &tag, const std::string &text);
    bool TypeIntoBrowserSearch(const std::string &text);
    bool PickBrowserLine(int index);
    bool ClickBrowserCallControl(int command);
    bool CallFirefox(const std::string &exported, int number);

private:
    struct SClient {
        std::string name;
        std::unique_ptr<qxsp_test::CPeerProcess> process;
        int sent = 0;             // acts sent, numbered from 1
        std::map<int, bool> done; // the answers, by act
        bool ready = false;
        bool ended = false;
        bool ending = false; // End closed its input
    };

    void OnLine(SClient &client, const std::string &line);
    void OnEnded(SClient &client);
    SClient *Find(const std::string &name);
    // Sends the act and waits for its answer.
    bool Act(const std::string &client, const std::string &act);

    const SClientLibraries m_libraries;
    SObserver m_observer;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<SClient>> m_clients;
};

} // namespace desktop_session
