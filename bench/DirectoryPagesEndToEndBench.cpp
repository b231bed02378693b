// The directory pages of a 10,000-entry group directory end to end, as a user meets them: the real
// server program (QX_Vistrel_Enterprise_SP) started through COM on a private bus, logged in over
// TLS to the telephony server simulator of this process, which serves the group; this process is
// the client, through the COM contract. Each figure runs from the client's request to the client's
// OnShowHTML event for the page (the page checked on disk), and is the median of kRuns, each with
// a fresh server:
//   - the first page of the group directory (the server asks the simulator for the group, reads
//     and parses its answer, builds the contacts, then the page);
//   - the second page of the same directory (the contacts are loaded: search, XML, page);
//   - a search matching every entry (the search list: the group and the personal directory).
// The floors, in the same run (PlainPage.h): for the later pages, the plain libxml2 + libxslt page
// of the same document in this process, warm, as the server's heap is by then; for the first page,
// as cold as a fresh server: a fresh process of this program that parses the simulator's group
// answer with plain libxml2, compiles the template and makes the page. The floor's page must be
// the server's, byte for byte (after its byte-order mark).
//
// Memory, in one more fresh server: the group and personal directories are loaded by a search
// that matches nothing (its page is small); the server's resident size once it has settled after
// that (the page heap's idle time, XmlPageHeap.h), its peak while the page of all entries is made,
// and its size when the page has been announced and again once the server is idle. The page's own
// size is the heap that the plain libraries hold at once for it (the data document, the
// transformation's result and the page text), measured here.
//
//   qx-directory-pages-bench [rows]     (default 10000)
//   qx-directory-pages-bench -PlainFirstPage ANSWER DOCUMENT TEMPLATE PAGE   (the cold floor, in ms)

#include "bench/BenchRun.h"
#include "bench/EndToEndBench.h"
#include "bench/GroupDirectoryRows.h"
#include "bench/PlainPage.h"
#include "bench/ProcessMemory.h"
#include "testing/server_program/ServerInstallation.h"
#include "testing/server_program/ServerProcessFixture.h"
#include "testing/support/MessagePump.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/LocalServer.h"
#include "platform/xml/XmlPageHeap.h"
#include "platform/win/Bstr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using bench_e2e::Clock;
using bench_e2e::Median;
using bench_e2e::Ms;
using server_process_e2e::CTestClient;
using server_process_e2e::Lines;

constexpr int kRuns = 3;
constexpr int kFloorRuns = 5;
// How long the server may take to give back what a page used once it is idle.
constexpr auto kIdlePatience = std::chrono::seconds(20);

struct SGoal {
    const char *what;
    double goal; // ms
};
constexpr SGoal kFirstPage{"first page, fresh server", 500};
constexpr SGoal kSecondPage{"second page of the same directory", 300};
constexpr SGoal kSearch{"search matching all entries", 300};
constexpr double kKeptGoalMB = 5;
constexpr double kPeakGoalFactor = 2;

std::string FileText(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::size_t Count(const std::string &text, const std::string &what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

using bench_plain::CPlainPage;

// In a fresh process: the plain libraries' first page, from the answer's parse on; prints its ms.
int PlainFirstPage(const std::string &answerPath, const std::string &documentPath,
                   const std::string &templatePath, const std::string &pagePath)
{
    const std::string answer = FileText(answerPath), document = FileText(documentPath);
    const auto start = Clock::now();
    bench_plain::PlainParse(answer);
    const CPlainPage page(templatePath);
    page.Make(document, pagePath);
    std::printf("%.3f\n", Ms(Clock::now() - start));
    return 0;
}

// The milliseconds of PlainFirstPage in a fresh process of this program; throws when it failed.
double PlainFirstPageInFreshProcess(const std::vector<std::string> &arguments)
{
    std::string command = "/proc/" + std::to_string(getpid()) + "/exe -PlainFirstPage";
    for (const std::string &argument : arguments)
        command += " '" + argument + "'";
    std::FILE *child = popen(command.c_str(), "r");
    double ms = -1;
    if (!child || std::fscanf(child, "%lf", &ms) != 1)
        ms = -1;
    if ((child && pclose(child) != 0) || ms < 0)
        throw std::runtime_error("the plain first page failed in a fresh process");
    return ms;
}

template <class F> double MedianOf(int runs, F measure)
{
    measure(); // warm: the floors meet the heap as the product's later pages do
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(measure());
    return Median(times);
}

class CBench {
public:
    CBench(int rows, const std::string &root) : m_rows(rows), m_root(root) {}

    int Run()
    {
        std::vector<double> first, second, search;
        for (int run = 0; run < kRuns; ++run) {
            StartServer();
            first.push_back(Page("group", [&] { m_client->RequestGroupDirectory(m_client.Cookie()); }));
            second.push_back(Page("group", [&] { m_client->RequestGroupDirectory(m_client.Cookie()); }));
            search.push_back(Page("search", [&] {
                BSTR text = Utf8ToBstr("person");
                m_client->RequestSearch(text, m_client.Cookie());
                SysFreeString(text);
            }));
            StopServer();
        }
        const SMemory memory = MeasureMemory();

        const testing_telephony::SAccount account = bench_directory::AccountWithRows(m_rows);
        const std::string document = bench_directory::GroupDirectoryDocument(account);
        const std::string templatePath = m_root + "/opt/qx-vistrel/conf/GroupDirectory.xsl";
        const std::string answerPath = m_root + "/answer.xml", documentPath = m_root + "/document.xml";
        std::ofstream(answerPath, std::ios::binary) << bench_directory::GroupAnswerDocument(account);
        std::ofstream(documentPath, std::ios::binary) << document;
        const CPlainPage plain(templatePath);
        const std::string plainPath = m_root + "/plain.html";
        const double pageFloor = MedianOf(kFloorRuns, [&] { return plain.Make(document, plainPath); });
        const double firstFloor = MedianOf(kFloorRuns, [&] {
            return PlainFirstPageInFreshProcess(
                {answerPath, documentPath, templatePath, m_root + "/cold.html"});
        });
        std::size_t pageHeld = 0;
        plain.Make(document, plainPath, &pageHeld);
        // The floor makes the server's page: the same bytes after the server's byte-order mark.
        const bool samePage = "\xEF\xBB\xBF" + FileText(plainPath) == m_groupPage;

        std::printf(
            "%d-entry group directory, end to end through QX_Vistrel_Enterprise_SP (median of %d fresh "
            "servers)\n",
            m_rows, kRuns);
        std::printf("  floors (median of %d): plain libxml2 + libxslt page %.1f ms; in a fresh process, the "
                    "answer's parse, the template and the page %.1f ms%s\n",
                    kFloorRuns, pageFloor, firstFloor,
                    samePage ? "" : "; the floor's page differs from the server's");
        Report(kFirstPage, Median(first), firstFloor);
        Report(kSecondPage, Median(second), pageFloor);
        Report(kSearch, Median(search), pageFloor);

        const double kept = (memory.idle - memory.before) / 1024.0;
        const double peak = (memory.peak - memory.before) / 1024.0;
        const double own = pageHeld / 1048576.0;
        std::printf("  server resident before the page %.1f MB; at its announcement %+.1f MB; idle %+.1f MB "
                    "(after %.1f s)\n",
                    memory.before / 1024.0, (memory.announced - memory.before) / 1024.0, kept,
                    memory.idleAfter);
        std::printf("%-40s %+8.1f MB   goal within %.0f MB of before   %s\n", "server memory after the page",
                    kept, kKeptGoalMB, kept <= kKeptGoalMB ? "met" : "MISSED");
        std::printf("%-40s %+8.1f MB   goal <= %.0fx the page's own %.1f MB   %s\n",
                    "server peak during the page", peak, kPeakGoalFactor, own,
                    peak <= kPeakGoalFactor * own ? "met" : "MISSED");
        return samePage ? 0 : 1;
    }

private:
    struct SMemory {
        long before = 0, peak = 0, announced = 0, idle = 0; // KiB
        double idleAfter = 0;                               // seconds
    };

    static void Report(const SGoal &goal, double ms, double floor)
    {
        std::printf("%-40s %8.1f ms   %5.2f x floor   goal <= %.0f ms   %s\n", goal.what, ms, ms / floor,
                    goal.goal, ms <= goal.goal ? "met" : "MISSED");
    }

    std::size_t PagesShown() const
    {
        return server_process_e2e::Starting(m_client.Events(), "OnShowHTML ").size();
    }

    // Starts a fresh server, logs in and waits for the log-in's own speed dials page, so that the
    // server's one search at a time is free.
    void StartServer()
    {
        if (const HRESULT hr = m_client.Connect(); FAILED(hr))
            throw std::runtime_error("the server program did not start: " + std::to_string(hr));
        m_server = bench_memory::ProcessInStateRoot(QX_SP_PROGRAM, m_root);
        if (!m_server)
            throw std::runtime_error("the server program is not found");
        if (FAILED(m_client->Login()))
            throw std::runtime_error("the log-in was refused");
        const bool loggedIn = server_process_e2e::Pumping([&] {
            for (const std::string &event : server_process_e2e::Starting(m_client.Events(), "OnShowHTML "))
                if (event.ends_with("/SpeedDials.html|0"))
                    return true;
            return false;
        });
        if (!loggedIn)
            throw std::runtime_error("the log-in's speed dials page did not come");
    }

    void StopServer()
    {
        m_client.Release();
        bench_memory::WaitForProcessExit(m_server);
        m_server = 0;
    }

    // Milliseconds from `request` to the client's event of the page it asked for, which must list
    // every entry ("group") or every entry of the search ("search").
    template <class Request> double Page(const char *kind, Request request)
    {
        const std::size_t shown = PagesShown();
        const auto start = Clock::now();
        request();
        if (!server_process_e2e::Pumping([&] { return PagesShown() > shown; }))
            throw std::runtime_error(std::string("no page came for the ") + kind + " request");
        const double ms = Ms(Clock::now() - start);
        const std::string event = server_process_e2e::Starting(m_client.Events(), "OnShowHTML ").back();
        const std::string path = event.substr(11, event.rfind('|') - 11);
        const std::string page = FileText(path);
        const std::size_t rows = Count(page, "<tr>");
        if (rows != static_cast<std::size_t>(m_rows))
            throw std::runtime_error("the page " + path + " lists " + std::to_string(rows) + " entries");
        if (std::string(kind) == "group")
            m_groupPage = page;
        return ms;
    }

    SMemory MeasureMemory()
    {
        StartServer();
        SMemory memory;
        const std::size_t shown = PagesShown();
        BSTR nothing = Utf8ToBstr("nobody at all");
        m_client->RequestSearch(nothing, m_client.Cookie());
        SysFreeString(nothing);
        if (!server_process_e2e::Pumping([&] { return PagesShown() > shown; }))
            throw std::runtime_error("no page came for the search that matches nothing");
        // The server settles first: what the load freed goes back once it has been idle.
        const auto settled = Clock::now() + XmlPageHeap::kIdleDelay + std::chrono::seconds(2);
        testing_support::PumpMessagesUntil([&] { return Clock::now() > settled; }, 60000);
        memory.before = bench_memory::ResidentKiB(m_server);
        bench_memory::ResetPeakResident(m_server);
        Page("group", [&] { m_client->RequestGroupDirectory(m_client.Cookie()); });
        memory.announced = bench_memory::ResidentKiB(m_server);
        memory.peak = std::max(bench_memory::PeakResidentKiB(m_server), memory.announced);
        // Once idle, the server gives back what the page used; a server that keeps it is seen at
        // the end of the patience.
        const auto start = Clock::now();
        const auto deadline = start + kIdlePatience;
        do {
            memory.idle = bench_memory::ResidentKiB(m_server);
            testing_support::PumpMessagesUntil([] { return false; }, 100);
        } while (memory.idle - memory.before > kKeptGoalMB * 1024 && Clock::now() < deadline);
        memory.idleAfter = std::chrono::duration<double>(Clock::now() - start).count();
        StopServer();
        return memory;
    }

    const int m_rows;
    const std::string m_root;
    CTestClient m_client;
    pid_t m_server = 0;
    std::string m_groupPage;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && std::string(argv[1]) == "-PlainFirstPage")
        return PlainFirstPage(argv[2], argv[3], argv[4], argv[5]);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    bench_run::CStateRoot root("qx-directory-pages-bench");
    if (!root.Ready())
        return 1;
    RegisterQXSPTypes();
    EnableLocalServers();
    const std::string stateRoot = std::getenv("QX_STATE_ROOT");
    server_process_e2e::CServerInstallation installation(QX_SP_PROGRAM, QX_SP_CLIENT, QX_SOURCE_DIR,
                                                         stateRoot, bench_directory::AccountWithRows(rows));
    if (!installation.Failure().empty()) {
        std::fprintf(stderr, "%s\n", installation.Failure().c_str());
        return 1;
    }
    return bench_run::RunMeasure([&] { return CBench(rows, stateRoot).Run(); });
}
