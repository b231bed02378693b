#pragma once
// A seeded random run of several clients against the server program. Each client is a
// `qx-sp-client input` process of its own (its own bus connection); the run gives them random
// steps from the step table (RandomSteps.cpp), while the simulator answers late, now and then
// refuses the group directory or answers with an error, ends the session, and the LDAP server
// stops answering for a while. The model (CRunModel) reads every line the clients print and
// checks, after every step and once the run is quiet:
//   - every request is answered once, to its own client: a page under its cookie, or a failure;
//   - a request answered S_OK is followed by what it promised (a page, a call, a state);
//   - no client is shown a page it did not ask for;
//   - each client's session, services, dialog and calls equal the server program's.
// The seed decides every step; a client whose last request is still unanswered is waited for
// rather than passed over, so that the same seed gives the same steps. A failing run prints its
// seed and the steps so far.

#include "testing/peer_process/PeerProcess.h"

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace random_run {

using Lines = std::vector<std::string>;

// What a run is: its seed and its number of steps, from QX_RANDOM_RUN_SEED and
// QX_RANDOM_RUN_STEPS, or the defaults given; QX_RANDOM_RUN_VERBOSE=1 prints each step as taken.
struct SRunSettings {
    unsigned seed;
    int steps;
    bool verbose = false;
};
SRunSettings SettingsFromEnvironment(unsigned defaultSeed, int defaultSteps);

// The kinds of page a client asks for, by the name the server gives their files.
enum class EPage { Search, Group, History };
inline constexpr EPage kPages[] = {EPage::Search, EPage::Group, EPage::History};
const char *PageName(EPage page);

// What one client shows, from the lines its process printed: read up to a line count, so that
// its state before and after a point can be compared.
struct SClientView {
    std::optional<long> session;
    std::map<std::string, std::string> services; // service number -> state, as the events give them
    std::string tarvex;                          // "state|profile"
    std::optional<bool> servicesDialog;
    std::map<std::string, std::string> calls; // call id -> state
    // The pages shown for its cookie, by kind, and the text of each.
    std::map<EPage, std::vector<std::string>> pages;
    bool voiceMailSeen = false; // the last event of a full update came

    static SClientView Of(const Lines &lines, std::size_t from = 0, std::size_t to = SIZE_MAX);
};

// The commands a client was given and the answers it printed for them ("done"/"failed").
struct SCommandResult {
    bool answered = false;
    bool succeeded = false;
    std::string line; // the "failed ..." line with its HRESULT, when it failed
};

// What one client asked for and what it may be shown, page by page.
struct SPageAccount {
    int must = 0;  // pages that must come: every request answered S_OK, every refresh promised
    int may = 0;   // pages that may come: the above, and requests not answered yet
    int shown = 0; // pages that came
};

// What the page of a client's search must list: the entries of the server's directories, and
// those of the LDAP directory unless the page says that the search timed out.
struct SSearchExpected {
    std::string text;
    std::vector<std::string> serverEntries;
    std::vector<std::string> ldapEntries;
};

class CRunModel {
public:
    struct SClient {
        qxsp_test::CPeerProcess *process = nullptr;
        std::string cookie;
        std::map<EPage, SPageAccount> pages;
        std::optional<EPage> lastAsked; // the kind of its last page request
        std::size_t linesRead = 0;      // lines the model has taken in
        // The search whose page was shown and whose text is the next "text" line.
        std::optional<SSearchExpected> searchPageNext;
        std::vector<SCommandResult> results; // one per command sent, in order
        std::vector<std::optional<EPage>> pageOf; // the page each command asks for
        SSearchExpected searchExpected; // of its last search
        std::optional<int> historyBefore; // history pages shown when a removal may refresh it
        bool historyOwed = false;         // and whether the removal owes it that page
        bool droppedSincePage = false;    // dropped since its last page request was answered
        bool catchingUp = false;          // told it was dropped, and its full update not all shown
        bool stopped = false;
        std::size_t dropsBefore = 0; // the server's drops when it was stopped
        int drops = 0;               // times it was told that it was dropped
        int dropsAwaited = 0;        // times it must have been told so
    };

    explicit CRunModel(std::vector<qxsp_test::CPeerProcess *> clients);

    std::size_t ClientCount() const { return m_clients.size(); }
    SClient &Client(std::size_t i) { return m_clients[i]; }
    const SClient &Client(std::size_t i) const { return m_clients[i]; }

    // Gives the client a command; `page` the kind of page it asks for.
    void Send(std::size_t client, const std::string &command, std::optional<EPage> page = std::nullopt);
    // A removal of call logs, before it is sent: the remover, and each client whose last request
    // was the history, may be shown the history again, even before the removal is answered. The
    // server forgets which page a client showed when it sees the client unadvised (a page request
    // or a removal while it is dropped): a client dropped since its last page request is shown
    // the history again or not.
    void HistoryMayRefresh(std::size_t remover);
    // Its answer: answered S_OK, each of them is shown the history again (a waiting request of its
    // own may stand for that page); failed, none is.
    void HistoryRefreshed(bool removed);
    // Takes in every line the clients printed since the last call, checking each: the faults
    // found, one text each (empty while there is none).
    void Read();
    const std::vector<std::string> &Faults() const { return m_faults; }
    void Fault(const std::string &fault) { m_faults.push_back(fault); }

    // Whether every command of the client has been answered, and every page it must get came.
    bool Settled(std::size_t client) const;
    bool AllSettled() const;
    // Why the clients are not settled, one text each: what each still waits for.
    std::vector<std::string> Unsettled() const;
    SClientView View(std::size_t client, std::size_t from = 0, std::size_t to = SIZE_MAX) const;

private:
    void ReadLine(std::size_t client, const std::string &line);
    void CheckSearchPage(std::size_t client, const SSearchExpected &search, const std::string &text);

    std::vector<SClient> m_clients;
    std::vector<std::string> m_faults;
};

// A step as the run gives it: who, what, and what the simulator did before it.
struct SStep {
    int number;
    std::size_t client;
    std::string what;
};

class CRandomRun;

// One row of the step table.
struct SStepKind {
    const char *name;
    int weight;
    // Whether the client may take this step now (its session, the dialog, its calls).
    bool (*possible)(const CRandomRun &run, std::size_t client);
    // Takes it, and checks at once what the model expects of its answer; the step's text.
    std::string (*perform)(CRandomRun &run, std::size_t client);
};
const std::vector<SStepKind> &StepTable();

// What the server program, the simulator and the LDAP server are, as the steps drive them.
class IRunWorld {
public:
    virtual ~IRunWorld() = default;
    // Pumps this thread's messages until `condition` holds; false when the test's bound passed.
    virtual bool Until(const std::function<bool()> &condition) = 0;
    virtual void RefuseNextGroupDirectory() = 0;
    virtual void FailNext(const std::string &request) = 0;
    virtual void EndSession() = 0;
    virtual void PauseLdap(bool paused) = 0;
    virtual bool LdapPaused() const = 0;
    // The server reports the user's call logs to the clients (they need it for the history).
    virtual void ReportCallLogs() = 0;
    // Documents the server program sent to the simulator so far that hold `text`.
    virtual std::size_t SentToServer(const std::string &text) const = 0;
    // Clients the server program dropped from its events so far (its log says so).
    virtual std::size_t ClientsDropped() const = 0;
};

class CRandomRun {
public:
    CRandomRun(SRunSettings settings, CRunModel &model, IRunWorld &world);

    // Runs the steps; false when the model found a fault (Report() says which, after which steps).
    bool Run();
    std::string Report() const;

    CRunModel &Model() { return m_model; }
    const CRunModel &Model() const { return m_model; }
    IRunWorld &World() { return m_world; }
    std::mt19937 &Random() { return m_random; }

    // What the run knows of the shared state, decided by steps alone.
    // The session state the server program holds: logged in, logged out (0), or in its error
    // state (5) after the server ended the session.
    long session = 0;
    bool LoggedIn() const;
    bool servicesDialog = false;
    std::vector<std::string> calls;            // the calls dialled and not ended, by id
    std::map<std::string, std::string> expectedServices; // service -> state after the toggles
    // Services whose toggle opened the services dialog: the clients were told their state 0, so
    // that they reset their toggle, and show it until every service is told to them again.
    std::set<std::string> resetServices;
    int stoppedSteps = 0;                      // steps left until the stopped client runs again

    // Pumps until `condition` holds; false at once when a fault was found, or after the bound.
    bool Until(const std::function<bool()> &condition);
    // Sends the command and waits for its answer; the answer, or none after the bound.
    SCommandResult Ask(std::size_t client, const std::string &command, std::optional<EPage> page = std::nullopt);
    // Waits until every client has answered every command (and, with `pages`, has been shown
    // every page it must get: a session that ends cuts the searches still running short).
    bool Settle(bool pages = false);
    // Waits until `condition` holds for the client's view of the lines since `from`.
    bool UntilViewed(std::size_t client, std::size_t from, const std::function<bool(const SClientView &)> &condition);
    // Every client's lines so far.
    std::vector<std::size_t> LineCounts();
    // Lets the stopped client run again once the server has dropped it.
    void ResumeStopped();
    // The checks of a quiet run: every page came, every client shows the server's state.
    void CheckQuiet(const std::string &when);
    // The first fault is the one to read: those after it are mostly its consequences.
    void Fault(const std::string &fault)
    {
        if (m_model.Faults().empty())
            m_model.Fault(fault);
    }

private:
    std::size_t PickClient(const SStepKind &kind);
    const SStepKind *PickKind();

    SRunSettings m_settings;
    CRunModel &m_model;
    IRunWorld &m_world;
    std::mt19937 m_random;
    std::vector<SStep> m_steps;
};

} // namespace random_run
