// The driver of the random run: picks each step from the table by the seed, takes it, reads what
// the clients printed, and every so many steps (and at the end) lets the run go quiet and
// compares each client with the server program.

#include "tests/integration/random_clients/RandomRun.h"

#include "server_process/contract/QXSPTypes.h"

#include <cstdio>
#include <sstream>

#include <signal.h>

namespace random_run {
namespace {

// Steps between two checks of a quiet run.
constexpr int kQuietEvery = 40;
// Steps the LDAP server stays silent once it stopped answering, at most.
constexpr int kLdapSilentSteps = 4;

// Puts "; " between texts, so {"a", "b"} gives "a; b" and an empty list gives an empty string.
std::string Joined(const std::vector<std::string> &texts)
{
    std::string joined;
    for (const std::string &text : texts)
        joined += (joined.empty() ? "" : "; ") + text;
    return joined;
}

} // namespace

// The picks of step, client and LDAP silence all draw from this one generator. An added or dropped
// draw therefore changes what a given seed picks from there on.
CRandomRun::CRandomRun(SRunSettings settings, CRunModel &model, IRunWorld &world)
    : m_settings(settings), m_model(model), m_world(world), m_random(settings.seed)
{
}

// Goes by the run's own record of the session, which CheckQuiet compares with the server
// program's, and not by what a client shows.
bool CRandomRun::LoggedIn() const { return session == SP_LOGGED_IN; }

// Takes the opening log-in as step 0, then the numbered steps until one leaves a fault, and
// returns true when the model holds none at the end. The log-in does not go through PickKind, so
// it costs no draw.
bool CRandomRun::Run()
{
    // The run starts with a log-in of the first client.
    for (const SStepKind &kind : StepTable())
        if (std::string(kind.name) == "login")
            m_steps.push_back({0, 0, kind.perform(*this, 0)});
    int ldapSilentSteps = 0;
    for (int number = 1; number <= m_settings.steps && m_model.Faults().empty(); ++number) {
        // Counts down before the pick: a count of 3 left by step 10 reaches 0 at the start of step
        // 13, and the stopped clients are running again before that step is chosen.
        if (stoppedSteps > 0 && --stoppedSteps == 0)
            ResumeStopped();
        // Taken before the step, so that the code after it can tell a pause this step began from
        // one already under way.
        const bool ldapWasPaused = m_world.LdapPaused();
        const SStepKind *kind = PickKind();
        const std::size_t client = PickClient(*kind);
        // The same seed takes the same steps: the client picked is waited for, not passed over.
        if (!Until([&] {
                m_model.Read();
                return m_model.Settled(client) || !m_model.Faults().empty();
            }))
            Fault("S_OK followed by silence: " + Joined(m_model.Unsettled()));
        if (!m_model.Faults().empty())
            break;
        // Printed before the step as well as after it, so that a step that hangs can still be
        // named from the output.
        if (m_settings.verbose)
            std::fprintf(stderr, "step %d: client %zu: %s...\n", number, client, kind->name);
        m_steps.push_back({number, client, kind->perform(*this, client)});
        if (m_settings.verbose)
            std::fprintf(stderr, "step %d: client %zu: %s\n", number, client, m_steps.back().what.c_str());
        m_model.Read();
        // The step that pauses LDAP draws the length of the silence and does not count towards it.
        // A draw of 2 at step 10 resumes LDAP after step 12. A quiet check may have resumed it
        // sooner; the late PauseLdap(false) then changes nothing in the test's world.
        if (!ldapWasPaused && m_world.LdapPaused())
            ldapSilentSteps = std::uniform_int_distribution<int>(1, kLdapSilentSteps)(m_random);
        else if (ldapSilentSteps > 0 && --ldapSilentSteps == 0)
            m_world.PauseLdap(false);
        // With 250 steps this checks after steps 40, 80 and so on to 240, and the check below
        // covers the last ten.
        if (number % kQuietEvery == 0 && m_model.Faults().empty())
            CheckQuiet("after step " + std::to_string(number));
    }
    if (m_model.Faults().empty())
        CheckQuiet("at the end");
    return m_model.Faults().empty();
}

// A kind is a candidate when at least one client that is not stopped can take it, and its weight
// is its share among the candidates: weights 3 and 1 give chances of 75% and 25%. At least one
// kind must be possible, since the list is indexed without a check.
const SStepKind *CRandomRun::PickKind()
{
    std::vector<const SStepKind *> kinds;
    std::vector<int> weights;
    for (const SStepKind &kind : StepTable()) {
        bool possible = false;
        for (std::size_t i = 0; i < m_model.ClientCount() && !possible; ++i)
            possible = !m_model.Client(i).stopped && kind.possible(*this, i);
        if (possible) {
            kinds.push_back(&kind);
            weights.push_back(kind.weight);
        }
    }
    return kinds[std::discrete_distribution<std::size_t>(weights.begin(), weights.end())(m_random)];
}

// Uses the same test as PickKind, so a kind just picked there has at least one client here. Called
// with another kind, the list could be empty and size() - 1 would wrap round.
std::size_t CRandomRun::PickClient(const SStepKind &kind)
{
    std::vector<std::size_t> clients;
    for (std::size_t i = 0; i < m_model.ClientCount(); ++i)
        if (!m_model.Client(i).stopped && kind.possible(*this, i))
            clients.push_back(i);
    return clients[std::uniform_int_distribution<std::size_t>(0, clients.size() - 1)(m_random)];
}

// Waits through the world but gives up as soon as the model has a fault. The wait also ends with
// true on a fault, hence the last check: true from here means that the condition held and no fault
// is known.
bool CRandomRun::Until(const std::function<bool()> &condition)
{
    return m_model.Faults().empty() && m_world.Until([&] { return !m_model.Faults().empty() || condition(); }) &&
           m_model.Faults().empty();
}

// Sends the command and waits for its own answer, found by its place in the client's results, so
// Send must have appended exactly one entry. Without an answer it records a fault and still
// returns the entry, with answered false.
SCommandResult CRandomRun::Ask(std::size_t client, const std::string &command, std::optional<EPage> page)
{
    m_model.Send(client, command, page);
    const std::size_t index = m_model.Client(client).results.size() - 1;
    if (!Until([&] {
            m_model.Read();
            return m_model.Client(client).results[index].answered;
        }))
        Fault("client " + std::to_string(client) + " (" + m_model.Client(client).cookie + ") got no answer to \"" +
              command + "\"");
    return m_model.Client(client).results[index];
}

// Waits until no client has a command unanswered, stopped clients included. With pages set, the
// clients that are not stopped must also be settled.
bool CRandomRun::Settle(bool pages)
{
    const bool settled = Until([&] {
        m_model.Read();
        for (std::size_t i = 0; i < m_model.ClientCount(); ++i) {
            if (pages && !m_model.Client(i).stopped && !m_model.Settled(i))
                return false;
            for (const SCommandResult &result : m_model.Client(i).results)
                if (!result.answered)
                    return false;
        }
        return true;
    });
    if (!settled)
        Fault(std::string(pages ? "S_OK followed by silence, or commands unanswered: " : "commands left unanswered: ") +
              Joined(m_model.Unsettled()));
    return settled;
}

// Looks only at what the client printed from position `from` on, so that an older event cannot
// satisfy the condition.
bool CRandomRun::UntilViewed(std::size_t client, std::size_t from,
                             const std::function<bool(const SClientView &)> &condition)
{
    return Until([&] {
        m_model.Read();
        return condition(m_model.View(client, from));
    });
}

// Marks where each client's output stands now, so that a later search can start behind what was
// already printed.
std::vector<std::size_t> CRandomRun::LineCounts()
{
    std::vector<std::size_t> counts;
    for (std::size_t i = 0; i < m_model.ClientCount(); ++i)
        counts.push_back(m_model.Client(i).process->Lines().size());
    return counts;
}

// Lets each stopped client go on once the server program has dropped it. The update is asked of
// client 1 for client 0, and of client 0 for the others, so the run needs two clients and the one
// asked must be running.
void CRandomRun::ResumeStopped()
{
    // CheckQuiet calls this too, ahead of the countdown; clearing it keeps Run from resuming a
    // second time.
    stoppedSteps = 0;
    for (std::size_t i = 0; i < m_model.ClientCount(); ++i) {
        CRunModel::SClient &c = m_model.Client(i);
        if (!c.stopped)
            continue;
        // Stopped past the event bound: the server drops it at its next event. A full update of
        // another client gives it one, should nothing have come meanwhile.
        if (m_world.ClientsDropped() == c.dropsBefore)
            Ask(i == 0 ? 1 : 0, "update");
        // The client must stay stopped until the drop is counted: continued earlier, it could
        // still take the event and would not be dropped.
        if (!Until([&] { return m_world.ClientsDropped() > c.dropsBefore; }))
            Fault("the server program did not drop client " + std::to_string(i) + " (" + c.cookie +
                  "), stopped past the event bound");
        kill(c.process->Pid(), SIGCONT);
        c.stopped = false;
        ++c.dropsAwaited;
    }
}

// Compares the state each client built up from its events with a fresh update from the server
// program, then with the run's own record, and last the calls. The order matters: a stopped client
// or a silent LDAP server could keep the run from settling, so both are resumed before the wait.
void CRandomRun::CheckQuiet(const std::string &when)
{
    if (m_settings.verbose)
        std::fprintf(stderr, "quiet check %s\n", when.c_str());
    ResumeStopped();
    m_world.PauseLdap(false);
    if (!Until([&] {
            m_model.Read();
            return m_model.AllSettled() || !m_model.Faults().empty();
        }))
        Fault("S_OK followed by silence (" + when + "): " + Joined(m_model.Unsettled()));
    if (!m_model.Faults().empty())
        return;

    // The server's state as a full update gives it to every client, against what each showed.
    const std::vector<std::size_t> before = LineCounts();
    Ask(0, "update");
    for (std::size_t i = 0; i < m_model.ClientCount(); ++i) {
        const std::string who = "client " + std::to_string(i) + " (" + m_model.Client(i).cookie + ")";
        // The update's own events begin with the session state and end with the voice mail; events
        // fired before it may still have been on their way when it was asked, and count as shown.
        std::size_t first = 0, last = 0;
        // Runs again at each look, so it starts over from before[i]. Zero can stand for "not
        // found" because a client has printed its cookie line before the run, which puts before[i]
        // above 0.
        const auto updated = [&] {
            const Lines lines = m_model.Client(i).process->Lines();
            first = last = 0;
            for (std::size_t n = before[i]; n < lines.size() && last == 0; ++n) {
                if (first == 0 && lines[n].rfind("event OnSessionStateChanged", 0) == 0)
                    first = n;
                else if (first != 0 && lines[n].rfind("event UpdateVoiceMail", 0) == 0)
                    last = n + 1;
            }
            return last != 0;
        };
        if (!Until(updated)) {
            Fault(who + " was not given the server's state (" + when + ")");
            continue;
        }
        const SClientView shown = m_model.View(i, 0, first);
        const SClientView server = m_model.View(i, first, last);
        auto differ = [&](const std::string &what, const std::string &client, const std::string &program) {
            if (client != program)
                Fault(who + " shows " + what + " " + client + " where the server program has " + program + " (" +
                      when + ")");
        };
        // A value no event has set reads "nothing", so it differs from a real 0 in the comparison.
        auto text = [](const auto &value) {
            std::ostringstream out;
            if (value)
                out << *value;
            else
                out << "nothing";
            return out.str();
        };
        differ("session state", text(shown.session), text(server.session));
        differ("the services dialog open", text(shown.servicesDialog), text(server.servicesDialog));
        // A session that ended leaves the clients showing its services, which they no longer act on.
        if (LoggedIn())
            differ("express profile", shown.tarvex, server.tarvex);
        // Goes through the services the server program named, so one that only the client shows is
        // not compared. Logged out, the map is empty and no service is.
        for (const auto &[service, state] : LoggedIn() ? server.services : std::map<std::string, std::string>{}) {
            const auto found = shown.services.find(service);
            const std::string showing = found == shown.services.end() ? "nothing" : found->second;
            // A service in resetServices may show as disabled whatever the server program says;
            // showing any other state, it must match like the rest.
            if (resetServices.count(service) == 0 || showing != std::to_string(keSPSSDisabled))
                differ("service " + service + " in state", showing, state);
        }
        // The run's record is one for the whole run, so it is compared once, with the update
        // client 0 received.
        if (i != 0)
            continue;
        // What the server program shows against what the run's steps made of it.
        auto expected = [&](const std::string &what, const std::string &run, const std::string &program) {
            if (run != program)
                Fault("the server program has " + what + " " + program + " where the run expects " + run + " (" +
                      when + ")");
        };
        expected("session state", std::to_string(session), text(server.session));
        expected("the services dialog open", servicesDialog ? "1" : "0", text(server.servicesDialog));
        // Covers just the services the run has an expectation for; one missing from the update
        // counts as "nothing" and is a fault.
        for (const auto &[service, state] : expectedServices) {
            const auto found = server.services.find(service);
            expected("service " + service + " in state", state,
                     found == server.services.end() ? "nothing" : found->second);
        }
    }

    // The update told every service to every client.
    resetServices.clear();

    // Each client's calls, against the server program's list of them.
    for (std::size_t i = 0; i < m_model.ClientCount(); ++i) {
        const std::string who = "client " + std::to_string(i) + " (" + m_model.Client(i).cookie + ")";
        // Divides the client's output: the lines before it give the calls known from events, the
        // lines after it hold the answer to the command.
        const std::size_t from = m_model.Client(i).process->Lines().size();
        Ask(i, "calls");
        const Lines lines = m_model.Client(i).process->Lines();
        std::map<std::string, std::string> listed;
        for (std::size_t n = from; n < lines.size(); ++n)
            if (lines[n].rfind("call ", 0) == 0) {
                // "call 7|2|x" gives id 7 and state 2. Without a second bar the length runs past
                // the end and substr takes the rest, so "call 7|2" gives the same.
                const std::string fields = lines[n].substr(5);
                const std::size_t bar = fields.find('|');
                listed[fields.substr(0, bar)] = fields.substr(bar + 1, fields.find('|', bar + 1) - bar - 1);
            }
        const SClientView shown = m_model.View(i, 0, from);
        if (shown.calls != listed) {
            std::string calls, server;
            for (const auto &[id, state] : shown.calls)
                calls += " " + id + ":" + state;
            for (const auto &[id, state] : listed)
                server += " " + id + ":" + state;
            Fault(who + " shows the calls" + calls + " where the server program has" + server + " (" + when + ")");
        }
        // Here `calls` is the run's own record again, not the string of the block above. Only the
        // number is compared, and once, since the other clients are held to the same list.
        if (i == 0 && listed.size() != calls.size())
            Fault("the server program has " + std::to_string(listed.size()) + " calls where the run dialled " +
                  std::to_string(calls.size()) + " and did not end them (" + when + ")");
    }
    // Takes in what the checks made the clients print, so that Run sees a fault in it before the
    // next step.
    m_model.Read();
}

// Lists the faults, then the steps in the order taken, then the command to replay them. Seed and
// step count are enough for that, as the test derives the number of clients from the seed too:
// 20261218 % 5 is 3, which makes 7.
std::string CRandomRun::Report() const
{
    std::ostringstream out;
    out << "The random run of seed " << m_settings.seed << " (" << m_model.ClientCount() << " clients, "
        << m_steps.size() << " of " << m_settings.steps << " steps taken) found:\n";
    for (const std::string &fault : m_model.Faults())
        out << "  " << fault << "\n";
    out << "Its steps:\n";
    for (const SStep &step : m_steps)
        out << "  " << step.number << ". client " << step.client << " (" << m_model.Client(step.client).cookie
            << "): " << step.what << "\n";
    out << "Replay: QX_RANDOM_RUN_SEED=" << m_settings.seed << " QX_RANDOM_RUN_STEPS=" << m_settings.steps
        << " scripts/random-clients\n";
    return out.str();
}

} // namespace random_run
