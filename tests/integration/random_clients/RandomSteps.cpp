// The steps of the random run, one row each: its name, its weight among the steps possible at
// that moment, when a client may take it, and how it is taken together with what the model
// expects of its answer. Directory requests overlap: a client asks and the run goes on while the
// page is on its way. A step that changes shared state (the session, the services, the dialog, a
// call log) waits for every command before it and for its own answer and effect, so that what
// the model expects of it does not depend on the order in which the server took the others.

#include "tests/integration/random_clients/RandomRun.h"

#include "server_process/contract/QXSPTypes.h"

#include <signal.h>

namespace random_run {
namespace {

// A search text and the entries its page must list: those of the server's directories (group,
// personal) always, those of the LDAP directory unless the page says that the search timed out.
struct SSearchCase {
    const char *text;
    std::vector<std::string> serverEntries;
    std::vector<std::string> ldapEntries;
};
const SSearchCase kSearches[] = {
    {"Ann", {"Ann Smith"}, {"Ann Baker"}},
    {"Smith", {"Ann Smith"}, {}},
    {"Jones", {"Bo Jones"}, {}},
    {"Baker", {}, {"Ann Baker", "Carol Baker"}},
    {"Dentist", {"Dentist"}, {}},
    {"Carol", {}, {"Carol Baker"}},
    {"Zq", {}, {}},
};

// The group directory's request, and how the server refuses it at the user level.
constexpr const char *kCallLogRequests[] = {"UserBasicCallLogsGetListRequest14sp4",
                                            "UserEnhancedCallLogsGetListRequest17sp4"};
constexpr const char *kServiceChange = "ModifyRequest";
// Services by their ESPModifyServices number: those a toggle switches without asking anything,
// those that open the services dialog when their settings are incomplete, those no toggle maps to.
const std::vector<long> kSwitchable = {keSPMSDND, keSPMSCLIBD};
const std::vector<long> kMayAskForSettings = {keSPMSCFA, keSPMSCFNA, keSPMSRemoteOffice, keSPMSSimRing};
const std::vector<long> kNoToggle = {keSPMSVoiceMail, keSPMSTarvex, 99};
constexpr const char *kAnywhereLocation = "0791234567";
const std::vector<std::string> kRemovals = {"missed:m1", "received:r1", "placed:p1", "all"};

template <class T> const T &Pick(std::mt19937 &random, const std::vector<T> &from)
{
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}
bool Chance(std::mt19937 &random, double probability) { return std::bernoulli_distribution(probability)(random); }

bool Always(const CRandomRun &, std::size_t) { return true; }
bool LoggedIn(const CRandomRun &run, std::size_t) { return run.LoggedIn(); }
bool LoggedOut(const CRandomRun &run, std::size_t) { return !run.LoggedIn(); }

std::string Who(const CRandomRun &run, std::size_t client)
{
    return "client " + std::to_string(client) + " (" + run.Model().Client(client).cookie + ")";
}

// Waits for a command's effect: `effect` over the client's view of the lines since `from`.
void ExpectEffect(CRandomRun &run, std::size_t client, std::size_t from, const std::string &command,
                  const std::string &effect, const std::function<bool(const SClientView &)> &seen)
{
    if (!run.UntilViewed(client, from, seen))
        run.Fault(Who(run, client) + ": \"" + command + "\" was answered S_OK, and " + effect + " never came");
}

// A command that changes the services: refused while the dialog is open (the dialog edits the
// same records); otherwise done (a change sent to the server, and every service told to the
// clients) or, where the settings are incomplete, the dialog opened to complete them. `mayAsk`
// allows the latter; `changed` and `asked` follow the one and the other.
std::string ChangeServices(CRandomRun &run, std::size_t client, const std::string &command, bool mayAsk,
                           const std::function<void()> &changed = {}, const std::function<void()> &asked = {})
{
    run.Settle();
    const std::size_t sent = run.World().SentToServer(kServiceChange);
    const std::size_t from = run.LineCounts()[client];
    const SCommandResult result = run.Ask(client, command);
    if (!result.answered)
        return command;
    if (run.servicesDialog) {
        if (result.succeeded)
            run.Fault(Who(run, client) + ": \"" + command +
                      "\" was answered S_OK while the services dialog is open, where nothing is sent");
        return command + " (dialog open)";
    }
    if (!result.succeeded) {
        run.Fault(Who(run, client) + ": \"" + command + "\" failed with the dialog closed: " + result.line);
        return command;
    }
    bool opened = false;
    const bool done = run.Until([&] {
        opened = mayAsk && run.Model().View(client, from).servicesDialog.value_or(false);
        return opened || run.World().SentToServer(kServiceChange) > sent;
    });
    if (!done) {
        run.Fault(Who(run, client) + ": \"" + command + "\" was answered S_OK and no change was sent");
    } else if (opened) {
        run.servicesDialog = true;
        if (asked)
            asked();
    } else {
        run.resetServices.clear();
        if (changed)
            changed();
    }
    return command + (opened ? " (dialog opened)" : "");
}

std::string Search(CRandomRun &run, std::size_t client)
{
    const SSearchCase &search = kSearches[std::uniform_int_distribution<std::size_t>(0, std::size(kSearches) - 1)(
        run.Random())];
    std::string faults;
    if (run.LoggedIn() && Chance(run.Random(), 0.15)) {
        run.World().RefuseNextGroupDirectory();
        faults += " (group directory refused)";
    }
    if (run.LoggedIn() && !run.World().LdapPaused() && Chance(run.Random(), 0.08)) {
        run.World().PauseLdap(true);
        faults += " (LDAP server stops answering)";
    }
    CRunModel::SClient &c = run.Model().Client(client);
    c.searchExpected = run.LoggedIn() ? SSearchExpected{search.text, search.serverEntries, search.ldapEntries}
                                    : SSearchExpected{search.text, {}, {}};
    run.Model().Send(client, std::string("search ") + search.text, EPage::Search);
    return std::string("search ") + search.text + faults;
}

std::string Group(CRandomRun &run, std::size_t client)
{
    run.Model().Send(client, "group", EPage::Group);
    return "group";
}

std::string History(CRandomRun &run, std::size_t client)
{
    std::string faults;
    if (Chance(run.Random(), 0.15)) {
        for (const char *request : kCallLogRequests)
            run.World().FailNext(request);
        faults = " (the server answers the call logs with an error)";
    }
    run.Model().Send(client, "history", EPage::History);
    return "history" + faults;
}

std::string Remove(CRandomRun &run, std::size_t client)
{
    run.Settle();
    const std::string command = "remove-log " + Pick(run.Random(), kRemovals);
    run.Model().HistoryMayRefresh(client);
    const SCommandResult result = run.Ask(client, command);
    run.Model().HistoryRefreshed(result.answered && result.succeeded);
    if (result.answered && !result.succeeded)
        run.Fault(Who(run, client) + ": \"" + command + "\" failed although the removal was sent: " + result.line);
    return command;
}

std::string Toggle(CRandomRun &run, std::size_t client)
{
    const int which = std::uniform_int_distribution<int>(0, 9)(run.Random());
    const std::vector<long> &from = which < 6 ? kSwitchable : which < 8 ? kMayAskForSettings : kNoToggle;
    const long service = Pick(run.Random(), from);
    const std::string command = "toggle " + std::to_string(service);
    if (&from == &kNoToggle) {
        run.Settle();
        const SCommandResult result = run.Ask(client, command);
        if (result.answered && result.succeeded)
            run.Fault(Who(run, client) + ": \"" + command + "\" was answered S_OK for a service no toggle switches");
        return command + " (no such toggle)";
    }
    return ChangeServices(
        run, client, command, &from == &kMayAskForSettings,
        [&] {
            // A switchable service reads active or not active; a toggle turns it to the other.
            std::string &state = run.expectedServices[std::to_string(service)];
            if (state == std::to_string(keSPSSActive))
                state = std::to_string(keSPSSNonactive);
            else if (state == std::to_string(keSPSSNonactive))
                state = std::to_string(keSPSSActive);
        },
        [&] { run.resetServices.insert(std::to_string(service)); });
}

std::string Profile(CRandomRun &run, std::size_t client)
{
    const int profile = std::uniform_int_distribution<int>(0, 4)(run.Random());
    return ChangeServices(run, client, "profile " + std::to_string(profile), true);
}

std::string Anywhere(CRandomRun &run, std::size_t client)
{
    return ChangeServices(run, client, std::string("anywhere ") + kAnywhereLocation, false);
}

std::string ServicesDialog(CRandomRun &run, std::size_t client)
{
    run.Settle();
    const std::size_t from = run.LineCounts()[client];
    const SCommandResult result = run.Ask(client, "services");
    const bool open = !run.servicesDialog;
    if (!result.answered)
        return "services";
    if (!result.succeeded) {
        run.Fault(Who(run, client) + ": \"services\" failed: " + result.line);
        return "services";
    }
    run.servicesDialog = open;
    ExpectEffect(run, client, from, "services", open ? "the dialog's opening" : "the dialog's closing",
                 [&](const SClientView &view) { return view.servicesDialog == open; });
    return open ? "services (opens)" : "services (closes)";
}

// The line after the first of the client's lines since `from` that starts with `prefix`; the
// end of its lines when none does.
std::size_t LineAfter(CRandomRun &run, std::size_t client, std::size_t from, const std::string &prefix)
{
    const Lines lines = run.Model().Client(client).process->Lines();
    for (std::size_t n = from; n < lines.size(); ++n)
        if (lines[n].rfind(prefix, 0) == 0)
            return n + 1;
    return lines.size();
}

// Waits until every client shows the session state that `cause` leads to.
void ExpectSessionEverywhere(CRandomRun &run, const std::vector<std::size_t> &from, const std::string &cause,
                             long state)
{
    for (std::size_t i = 0; i < run.Model().ClientCount(); ++i)
        if (!run.Model().Client(i).stopped &&
            !run.UntilViewed(i, from[i], [&](const SClientView &view) { return view.session == state; }))
            run.Fault(cause + ", and " + Who(run, i) + " still shows session state " +
                      std::to_string(run.Model().View(i).session.value_or(-1)) + " instead of " +
                      std::to_string(state));
}

// The same after a command of the client answered S_OK.
void ExpectSessionEverywhere(CRandomRun &run, std::size_t client, const std::vector<std::size_t> &from,
                             const std::string &command, long state)
{
    ExpectSessionEverywhere(run, from, Who(run, client) + ": \"" + command + "\" was answered S_OK", state);
}

// What the end of a session leaves: the state, no services dialog, no calls, the services unread.
void EndOfSession(CRandomRun &run, long state)
{
    run.session = state;
    run.servicesDialog = false;
    run.calls.clear();
    run.expectedServices.clear();
    run.resetServices.clear();
}

std::string Logout(CRandomRun &run, std::size_t client)
{
    run.Settle(true);
    const std::vector<std::size_t> from = run.LineCounts();
    const SCommandResult result = run.Ask(client, "logout");
    if (result.answered && !result.succeeded)
        run.Fault(Who(run, client) + ": \"logout\" failed: " + result.line);
    if (result.answered && result.succeeded)
        ExpectSessionEverywhere(run, client, from, "logout", SP_NOT_LOGGED_IN);
    EndOfSession(run, SP_NOT_LOGGED_IN);
    return "logout";
}

std::string Login(CRandomRun &run, std::size_t client)
{
    run.Settle(true);
    const std::vector<std::size_t> from = run.LineCounts();
    const SCommandResult result = run.Ask(client, "login");
    if (result.answered && !result.succeeded)
        run.Fault(Who(run, client) + ": \"login\" failed: " + result.line);
    if (!result.answered || !result.succeeded)
        return "login";
    ExpectSessionEverywhere(run, client, from, "login", SP_LOGGED_IN);
    // The services come after the session (events asked for before the login, a full update's,
    // may still come before it); the run expects each toggle to start from them.
    const std::size_t up =
        LineAfter(run, client, from[client], "event OnSessionStateChanged " + std::to_string(SP_LOGGED_IN));
    ExpectEffect(run, client, up, "login", "the services", [](const SClientView &view) { return !view.tarvex.empty(); });
    const std::size_t pushed = run.LineCounts()[client];
    run.World().ReportCallLogs();
    const std::string callLogs = std::to_string(keSPMSCallHistory);
    ExpectEffect(run, client, pushed, "login", "the call logs", [&](const SClientView &view) {
        const auto found = view.services.find(callLogs);
        return found != view.services.end() && found->second == "available";
    });
    const SClientView view = run.Model().View(client, up);
    for (long service : kSwitchable) {
        const auto found = view.services.find(std::to_string(service));
        if (found != view.services.end())
            run.expectedServices[found->first] = found->second;
    }
    run.session = SP_LOGGED_IN;
    return "login";
}

std::string Dial(CRandomRun &run, std::size_t client)
{
    run.Settle();
    const std::string number = "55512" + std::to_string(std::uniform_int_distribution<int>(10, 99)(run.Random()));
    const std::size_t from = run.LineCounts()[client];
    const SCommandResult result = run.Ask(client, "dial " + number);
    if (result.answered && !result.succeeded)
        run.Fault(Who(run, client) + ": \"dial\" failed: " + result.line);
    if (!result.answered || !result.succeeded)
        return "dial " + number;
    std::string id;
    ExpectEffect(run, client, from, "dial " + number, "the new call", [&](const SClientView &view) {
        for (const auto &[call, state] : view.calls)
            if (std::find(run.calls.begin(), run.calls.end(), call) == run.calls.end())
                id = call;
        return !id.empty();
    });
    if (!id.empty())
        run.calls.push_back(id);
    return "dial " + number + (id.empty() ? "" : " (" + id + ")");
}

std::string End(CRandomRun &run, std::size_t client)
{
    run.Settle();
    const std::string id = Pick(run.Random(), run.calls);
    const SCommandResult result = run.Ask(client, "end " + id);
    if (result.answered && !result.succeeded)
        run.Fault(Who(run, client) + ": \"end " + id + "\" failed: " + result.line);
    if (result.answered && result.succeeded)
        ExpectEffect(run, client, 0, "end " + id, "the call's end",
                     [&](const SClientView &view) { return view.calls.count(id) == 0; });
    std::erase(run.calls, id);
    return "end " + id;
}

std::string Stop(CRandomRun &run, std::size_t client)
{
    CRunModel::SClient &c = run.Model().Client(client);
    c.dropsBefore = run.World().ClientsDropped();
    kill(c.process->Pid(), SIGSTOP);
    c.stopped = true;
    run.stoppedSteps = std::uniform_int_distribution<int>(2, 6)(run.Random());
    return "stop for " + std::to_string(run.stoppedSteps) + " steps";
}

std::string EndSession(CRandomRun &run, std::size_t client)
{
    run.Settle(true);
    const std::vector<std::size_t> from = run.LineCounts();
    run.World().EndSession();
    // Without automatic reconnection the session ends for every client, in the error state of a
    // lost connection.
    ExpectSessionEverywhere(run, from, "the server ended the session", SP_LOG_IN_ERROR);
    EndOfSession(run, SP_LOG_IN_ERROR);
    (void)client;
    return "the server ends the session";
}

bool CanStop(const CRandomRun &run, std::size_t client)
{
    for (std::size_t i = 0; i < run.Model().ClientCount(); ++i)
        if (run.Model().Client(i).stopped)
            return false;
    return client != 0; // the first client stays to ask for the server's state
}

} // namespace

const std::vector<SStepKind> &StepTable()
{
    static const std::vector<SStepKind> table = {
        {"search", 8, Always, Search},
        {"group", 2, Always, Group},
        {"history", 4, LoggedIn, History},
        {"remove", 2, LoggedIn, Remove},
        {"toggle", 3, LoggedIn, Toggle},
        {"profile", 1, LoggedIn, Profile},
        {"anywhere", 1, LoggedIn, Anywhere},
        {"services", 2, Always, ServicesDialog},
        {"logout", 1, LoggedIn, Logout},
        {"login", 4, LoggedOut, Login},
        {"dial", 2, [](const CRandomRun &run, std::size_t) { return run.LoggedIn() && run.calls.size() < 4; }, Dial},
        {"end", 2, [](const CRandomRun &run, std::size_t) { return run.LoggedIn() && !run.calls.empty(); }, End},
        {"stop", 1, CanStop, Stop},
        {"end session", 1, LoggedIn, EndSession},
    };
    return table;
}

} // namespace random_run
