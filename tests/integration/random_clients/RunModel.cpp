// The model of the random run: what each client asked for and what it may be shown, read from
// the lines its `qx-sp-client` process printed.

#include "tests/integration/random_clients/RandomRun.h"

#include "server_process/contract/QXSPTypes.h"

#include <algorithm>
#include <cstdlib>

namespace random_run {
namespace {

// What a page says when a directory did not answer in time.
constexpr const char *kSearchTimedOut = "Search timeout exceeded";

// The call history's state is told in two ways for one state: as active by the services' event
// and as not active by the call logs' own (the controller counts its states from 2). Only whether
// it is available is compared.
const std::string kCallHistoryService = std::to_string(keSPMSCallHistory);
// Any state other than the disabled one counts as available, so the two numbers that the events
// give for one state compare equal. The login step waits for this very word, "available", before
// it goes on.
std::string CallHistoryAvailability(const std::string &state)
{
    return state == std::to_string(keSPSSDisabled) ? "unavailable" : "available";
}

// Looking backwards from position 0 can match only at the start, so a long line is not searched
// through.
bool StartsWith(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }

// Keeps empty fields and returns at least one part: "a||b" gives "a", "" and "b", and an empty
// text gives one empty part. Callers rely on this when they read the first field without checking
// the count.
std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find(separator, begin)) != std::string::npos; begin = end + 1)
        parts.push_back(text.substr(begin, end - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

// The slash ties the match to the start of a path component, so a name in the middle of a file
// name does not count. A path that matches no kind is a fault in ReadLine, while SClientView::Of
// ignores it.
std::optional<EPage> PageOfPath(const std::string &path)
{
    for (EPage page : kPages)
        if (path.find(std::string("/") + PageName(page)) != std::string::npos)
            return page;
    return std::nullopt;
}

unsigned long EnvironmentNumber(const char *name, unsigned long fallback)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // The whole text must be a number: for "12x" the parse stops at the x, and the fallback is
    // used rather than 12.
    return *end == '\0' ? value : fallback;
}

} // namespace

SRunSettings SettingsFromEnvironment(unsigned defaultSeed, int defaultSteps)
{
    return {static_cast<unsigned>(EnvironmentNumber("QX_RANDOM_RUN_SEED", defaultSeed)),
            static_cast<int>(EnvironmentNumber("QX_RANDOM_RUN_STEPS", static_cast<unsigned long>(defaultSteps))),
            EnvironmentNumber("QX_RANDOM_RUN_VERBOSE", 0) != 0};
}

const char *PageName(EPage page)
{
    switch (page) {
    case EPage::Search:
        return "SearchResults";
    case EPage::Group:
        return "GroupDirectory";
    case EPage::History:
        return "CallHistory";
    }
    // Reached only for a value without a case above. A kind added to kPages needs its case here:
    // with an empty name, PageOfPath would look for "/" alone and take nearly any path for that
    // kind.
    return "";
}

// Replays the lines from `from` up to, but not including, `to` into an empty view. It holds only
// what those lines say: an optional stays empty when no event in the range set it, which is how a
// step waits for an effect that comes after its command.
SClientView SClientView::Of(const Lines &lines, std::size_t from, std::size_t to)
{
    SClientView view;
    // Exists only between a "dropped" line and the "calls " line that closes the list. The
    // finished list replaces the calls as a whole, so that a call that ended while the client was
    // dropped does not linger in the view.
    std::optional<std::map<std::string, std::string>> listing; // the calls a catch-up lists
    std::optional<EPage> pageShown;
    for (std::size_t i = from; i < lines.size() && i < to; ++i) {
        const std::string &line = lines[i];
        if (StartsWith(line, "dropped")) {
            listing.emplace();
        } else if (StartsWith(line, "call ") && listing) {
            // "call c1|2" gives call c1 in state 2. The closing "calls " line cannot land here,
            // since its fifth character is an s and not a blank.
            const std::vector<std::string> fields = Split(line.substr(5), '|');
            (*listing)[fields[0]] = fields.size() > 1 ? fields[1] : "";
        } else if (StartsWith(line, "calls ") && listing) {
            view.calls = *listing;
            listing.reset();
        } else if (StartsWith(line, "page ")) {
            // The kind is kept until the next "text " line, which holds that page's content. A
            // page of an unknown kind clears it, so that its text is not filed under an earlier
            // page.
            pageShown = PageOfPath(line.substr(5));
        } else if (StartsWith(line, "text ") && pageShown) {
            view.pages[*pageShown].push_back(line.substr(5));
            pageShown.reset();
        }
        if (!StartsWith(line, "event "))
            continue;
        // The search starts at 6, the length of "event ". In "event TelephonyAddCall c1|2" the
        // blank is at 22, so the name is the 16 characters from 6 and the arguments are "c1|2". An
        // event without arguments has no second blank, and the rest of the line is its name.
        const std::size_t blank = line.find(' ', 6);
        const std::string name = line.substr(6, blank == std::string::npos ? std::string::npos : blank - 6);
        const std::string arguments = blank == std::string::npos ? "" : line.substr(blank + 1);
        const std::vector<std::string> fields = Split(arguments, '|');
        if (name == "OnSessionStateChanged")
            view.session = std::stol(arguments);
        else if (name == "OnServiceConfigChanged" && fields.size() == 2)
            view.services[fields[0]] = fields[0] == kCallHistoryService ? CallHistoryAvailability(fields[1]) : fields[1];
        else if (name == "OnTarvexConfigChanged")
            view.tarvex = arguments;
        else if (name == "OnServicesDialogVisible")
            view.servicesDialog = arguments == "true";
        else if ((name == "TelephonyAddCall" || name == "TelephonyUpdateCall") && fields.size() > 1)
            view.calls[fields[0]] = fields[1];
        else if (name == "TelephonyRemoveCall")
            view.calls.erase(fields[0]);
        else if (name == "TelephonyClearSwitchboard")
            view.calls.clear();
        else if (name == "UpdateVoiceMail")
            view.voiceMailSeen = true;
    }
    return view;
}

CRunModel::CRunModel(std::vector<qxsp_test::CPeerProcess *> clients)
{
    // The cookie is looked up once, here, so a client must have printed it before the model is
    // built, or it stays "?" in every fault text. Lines printed so far are still checked by the
    // first Read, as linesRead starts at 0.
    for (qxsp_test::CPeerProcess *process : clients) {
        SClient client;
        client.process = process;
        const Lines cookie = process->LinesStartingWith("cookie ");
        client.cookie = cookie.empty() ? "?" : cookie.front();
        m_clients.push_back(std::move(client));
    }
}

void CRunModel::Send(std::size_t client, const std::string &command, std::optional<EPage> page)
{
    SClient &c = m_clients[client];
    // Allowed from the moment of asking, not from the answer, because the page may be printed
    // before the "done" line and ReadLine would then report it as not asked for.
    if (page)
        ++c.pages[*page].may;
    // Grows together with pageOf: both are indexed by the command's position, by which ReadLine
    // finds the page that an answer is about.
    c.results.emplace_back();
    c.pageOf.push_back(page);
    c.process->Send(command);
}

void CRunModel::HistoryMayRefresh(std::size_t remover)
{
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        SClient &c = m_clients[i];
        // lastAsked changes only when a page request is answered S_OK, so a refused request leaves
        // the earlier page as the one that counts. The remover is included whatever it asked for
        // last.
        if (i != remover && c.lastAsked != EPage::History)
            continue;
        SPageAccount &history = c.pages[EPage::History];
        // Also marks the client as part of this removal: HistoryRefreshed passes over those
        // without it and clears it at the end.
        c.historyBefore = history.shown;
        c.historyOwed = i == remover || !c.droppedSincePage;
        ++history.may;
    }
}

// With 2 history pages shown and 2 allowed, HistoryMayRefresh raises the allowance to 3. A
// successful removal then makes 3 the number that must come, and a failed one takes the allowance
// back to 2. Taking the maximum, not adding one, lets a single page serve both the removal and a
// history request answered meanwhile. A client that is not owed the page keeps the allowance, so
// the page is accepted but not waited for.
void CRunModel::HistoryRefreshed(bool removed)
{
    for (SClient &c : m_clients) {
        if (!c.historyBefore)
            continue;
        SPageAccount &history = c.pages[EPage::History];
        if (!removed)
            --history.may;
        else if (c.historyOwed)
            history.must = std::max(history.must, *c.historyBefore + 1);
        c.historyBefore.reset();
    }
}

void CRunModel::Read()
{
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        // One snapshot serves both the loop and the new count, so a line that arrives meanwhile is
        // left for the next call. Each line must be taken in exactly once, since ReadLine counts
        // answers and pages.
        const Lines lines = m_clients[i].process->Lines();
        for (std::size_t n = m_clients[i].linesRead; n < lines.size(); ++n)
            ReadLine(i, lines[n]);
        m_clients[i].linesRead = lines.size();
    }
}

void CRunModel::ReadLine(std::size_t client, const std::string &line)
{
    SClient &c = m_clients[client];
    const std::string who = "client " + std::to_string(client) + " (" + c.cookie + ")";
    if (StartsWith(line, "done ") || StartsWith(line, "failed ")) {
        // "failed <command> 0x..." comes before the "failed <line>" that ends the command.
        const bool done = StartsWith(line, "done ");
        // Answers carry no number and are matched by order, so the count of answered commands is
        // the index of the first one still waiting: with three sent and one answered, this line
        // belongs to index 1.
        const std::size_t answered = static_cast<std::size_t>(
            std::count_if(c.results.begin(), c.results.end(), [](const SCommandResult &r) { return r.answered; }));
        if (!done && line.find(" 0x") != std::string::npos && answered < c.results.size()) {
            c.results[answered].line = line;
            return;
        }
        if (answered >= c.results.size()) {
            Fault(who + " answered a command it was not given: " + line);
            return;
        }
        SCommandResult &result = c.results[answered];
        result.answered = true;
        result.succeeded = done;
        if (const std::optional<EPage> page = c.pageOf[answered]) {
            SPageAccount &account = c.pages[*page];
            if (done) {
                ++account.must;
                c.lastAsked = *page;
                c.droppedSincePage = false;
            } else {
                // A refused request takes back the allowance that Send gave. If its page had
                // already come, one shown now exceeds none allowed, and the check below reports
                // it.
                --account.may;
            }
            if (account.shown > account.may)
                Fault(who + " was shown a " + PageName(*page) + " page for a request answered " + result.line);
        }
    } else if (StartsWith(line, "page ")) {
        const std::optional<EPage> page = PageOfPath(line.substr(5));
        if (!page) {
            Fault(who + " was shown a page of a kind no client asks for: " + line);
            return;
        }
        // Copied when the page is announced, because its content comes on a later line and another
        // search may replace searchExpected before that.
        if (*page == EPage::Search)
            c.searchPageNext = c.searchExpected;
        SPageAccount &account = c.pages[*page];
        if (++account.shown > account.may)
            Fault(who + " was shown a " + PageName(*page) + " page it did not ask for (" +
                  std::to_string(account.shown) + " shown, " + std::to_string(account.may) +
                  " asked for): " + line);
    } else if (StartsWith(line, "text ") && c.searchPageNext) {
        CheckSearchPage(client, *c.searchPageNext, line.substr(5));
        c.searchPageNext.reset();
    } else if (StartsWith(line, "dropped")) {
        // The pages announced while it was dropped are lost (as the README's limits say); it asks
        // for the full state, whose last event is the voice mail's.
        ++c.drops;
        c.catchingUp = true;
        // Pages still owed are given up, so Settled does not wait for them: 3 due and 2 shown
        // becomes 2 due. The allowance stays, so one that does come is no fault.
        c.droppedSincePage = true;
        for (auto &[page, account] : c.pages)
            account.must = account.shown;
    } else if (StartsWith(line, "event UpdateVoiceMail")) {
        c.catchingUp = false;
    } else if (StartsWith(line, "timeout ") || StartsWith(line, "failed create") ||
               StartsWith(line, "failed advise")) {
        Fault(who + ": " + line);
    }
}

// Only missing entries are faults; extra ones pass unnoticed. A search made while logged out
// expects empty lists, so nothing is checked for it. For "Ann", a page that reports the timeout
// must still list Ann Smith, but may lack Ann Baker.
void CRunModel::CheckSearchPage(std::size_t client, const SSearchExpected &search, const std::string &text)
{
    const std::string who = "client " + std::to_string(client) + " (" + m_clients[client].cookie + ")";
    const bool timedOut = text.find(kSearchTimedOut) != std::string::npos;
    for (const std::string &entry : search.serverEntries)
        if (text.find(entry) == std::string::npos)
            Fault(who + ": the page of its search for \"" + search.text + "\" lacks " + entry +
                  (timedOut ? " (it says the search timed out)" : "") + ": " + text.substr(0, 400));
    if (timedOut)
        return;
    for (const std::string &entry : search.ldapEntries)
        if (text.find(entry) == std::string::npos)
            Fault(who + ": the page of its search for \"" + search.text + "\" lacks the LDAP entry " +
                  entry + " and does not say that the search timed out: " + text.substr(0, 400));
}

// Judges by what Read has taken in, so waiting on it makes progress only if Read is called in
// between. Pages that are merely allowed do not hold it up. A client that was sent nothing is
// settled.
bool CRunModel::Settled(std::size_t client) const
{
    const SClient &c = m_clients[client];
    if (c.drops < c.dropsAwaited || c.catchingUp || c.searchPageNext)
        return false;
    for (const SCommandResult &result : c.results)
        if (!result.answered)
            return false;
    for (const auto &[page, account] : c.pages)
        if (account.shown < account.must)
            return false;
    return true;
}

// Makes no exception for a stopped client: a command it has not answered keeps this false until it
// runs again.
bool CRunModel::AllSettled() const
{
    for (std::size_t i = 0; i < m_clients.size(); ++i)
        if (!Settled(i))
            return false;
    return true;
}

// Follows the conditions of Settled one by one, so a client may appear several times. A condition
// added there needs its text here, or a wait that runs out would not say why.
std::vector<std::string> CRunModel::Unsettled() const
{
    std::vector<std::string> waits;
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        const SClient &c = m_clients[i];
        const std::string who = "client " + std::to_string(i) + " (" + c.cookie + ")";
        const auto unanswered =
            std::count_if(c.results.begin(), c.results.end(), [](const SCommandResult &r) { return !r.answered; });
        if (c.drops < c.dropsAwaited)
            waits.push_back(who + " was not told that the server dropped it");
        if (c.catchingUp)
            waits.push_back(who + " was dropped and was not given the full state it asked for");
        if (unanswered > 0)
            waits.push_back(who + " has " + std::to_string(unanswered) + " command(s) unanswered");
        for (const auto &[page, account] : c.pages)
            if (account.shown < account.must)
                waits.push_back(who + " was answered S_OK for " + std::to_string(account.must) + " " +
                                PageName(page) + " page(s) and was shown " + std::to_string(account.shown));
    }
    return waits;
}

SClientView CRunModel::View(std::size_t client, std::size_t from, std::size_t to) const
{
    // Reads the process's lines directly, so it may already show lines that Read has not yet
    // checked. The bounds are positions in that full list.
    return SClientView::Of(m_clients[client].process->Lines(), from, to);
}

} // namespace random_run
