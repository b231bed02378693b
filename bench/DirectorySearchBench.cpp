// The group directory at size: a 10,000-row answer from the telephony server simulator's data is
// parsed by the message factory and loaded into the group directory; then searches that match
// every entry, 1% of them and none, each followed by the directory document; finally the
// document of all entries becomes the group directory's page, as the application controller
// writes it with the shipped template. Each figure is printed with its target (release build).
//
// The page: the same page made with plain libxml2 and libxslt from the same document (parse,
// transform with the template compiled once, serialise, write; PlainPage.h) is the floor, warm,
// measured in alternating runs with the page and compared by their medians; the process's size
// (resident memory) before the first page, after it, at its peak and once the process is idle
// (the page heap's idle time shortened to nothing); and the first page of a fresh process (a
// process of this program started for it, as the server is started for a user's first search) of
// a group of 500. The end-to-end figures come from qx-directory-pages-bench.
//
//   DirectorySearchBench [rows]     (default 10000)

#include "bench/GroupDirectoryRows.h"
#include "bench/PlainPage.h"
#include "bench/ProcessMemory.h"
#include "connection/XMLMessageProcessor.h"
#include "control/DirectoryPages.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "dataprotocol/ZRIGroupDirectoryRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "directories/QXServerMsgSender.h"
#include "directories/QXZRIGroupDirectory.h"
#include "platform/win/TextConversion.h"
#include "platform/xml/XmlPageHeap.h"
#include "testing/support/RegistrySeed.h"
#include "testing/telephony_server/TelephonyScenario.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kFirstPageRows = 500;

double Milliseconds(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Delivers the simulator's answer to the directory's request, as the contact controller would.
class CBenchSender : public IQXServerMsgSender {
public:
    CBenchSender(const testing_telephony::SAccount &account, const std::string &folder,
                 IQXServerHostedDirectory &directory)
        : m_account(account), m_scenario(account), m_folder(folder), m_directory(directory)
    {
        m_zri.SetSessionId("127,0,0,1,42");
        m_zri.SetServerVersion(account.serverVersion, false);
    }
    void Reserved(int) override {}
    void RequestPersonalDirectory() override {}
    void RequestSpeedDials() override {}
    void RequestEnhancedCallHistory(bool) override {}
    void RequestLDAPDirectory(const std::string &, int, bool) override {}
    void RequestGroupDirectory() override
    {
        CZRIGroupDirectoryRequest request;
        m_zri.PrepareGroupDirectoryRequest(request, m_account.user, true);
        std::string text;
        request.ToString(text);
        auto start = Clock::now();
        const std::vector<std::string> documents = m_scenario.Answer(text);
        std::printf("  simulator answer written in %.1f ms\n", Milliseconds(Clock::now() - start));
        for (const std::string &document : documents) {
            const std::string path = m_folder + "/answer.xml";
            std::ofstream(path, std::ios::binary) << document;
            start = Clock::now();
            auto message = XMLMessageProcessor::CreateGenericMessage(path, &CXMLMessage::ParseXML);
            std::printf("  answer parsed in %.1f ms (%zu bytes)\n", Milliseconds(Clock::now() - start),
                        document.size());
            start = Clock::now();
            m_directory.ProcessResponse(message.get());
            std::printf("  contacts built in %.1f ms\n", Milliseconds(Clock::now() - start));
        }
    }

private:
    testing_telephony::SAccount m_account;
    testing_telephony::TelephonyScenario m_scenario;
    std::string m_folder;
    IQXServerHostedDirectory &m_directory;
    CZRIManager m_zri;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using bench_memory::PeakResidentKiB;
using bench_memory::ResetPeakResident;
using bench_memory::ResidentKiB;

// In a process of its own: the page of the document in the file at `xmlPath` (UTF-8), as the
// server writes its first page; prints the milliseconds it took.
int FirstPageChild(const char *xmlPath, const char *installFolder)
{
    SetBaseDirectory(installFolder);
    std::ifstream source(xmlPath, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    const std::u16string document = Utf8ToUtf16(xml);
    GetLanguageCode(); // the server has its registry open long before a page is written
    const auto start = Clock::now();
    const std::string page = CDirectoryPages::Render(0, "bench", 0, document);
    const double elapsed = Milliseconds(Clock::now() - start);
    if (page.empty() || !std::filesystem::exists(page))
        return 1;
    std::printf("%.3f\n", elapsed);
    return 0;
}

// The milliseconds a fresh process of this program took for its first page; -1 when it failed.
double FirstPageInFreshProcess(const std::string &xmlPath, const std::string &installFolder)
{
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe -FirstPage '" + xmlPath + "' '" +
                                installFolder + "'";
    std::FILE *child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    double elapsed = -1;
    if (std::fscanf(child, "%lf", &elapsed) != 1)
        elapsed = -1;
    return pclose(child) == 0 ? elapsed : -1;
}

void Report(const char *what, double milliseconds, double target)
{
    std::printf("%-44s %9.1f ms   target %6.0f ms   %s\n", what, milliseconds, target,
                milliseconds <= target ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "-FirstPage") == 0)
        return FirstPageChild(argv[2], argv[3]);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qx-dirbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    setenv("QX_STATE_ROOT", root.c_str(), 1);

    const testing_telephony::SAccount account = bench_directory::AccountWithRows(rows);
    SetGroupId(account.groupId);
    SetServiceProviderId(account.serviceProviderId);
    CQXZRIGroupDirectory group;
    CBenchSender sender(account, root.string(), group);
    group.SetServerMsgSender(&sender);

    auto start = Clock::now();
    group.PerformSearch(u""); // asks, and the answer arrives within the call
    const double load = Milliseconds(Clock::now() - start);
    std::printf("%d rows loaded in %.1f ms\n", rows, load);

    std::u16string allXml;
    struct Search {
        const char *what;
        std::u16string text;
        double target;
    };
    const Search searches[] = {{"search matching all + XML", u"person", 100},
                               {"search matching 1% + XML", u"team 07", 20},
                               {"search matching none + XML", u"nobody", 20}};
    for (const Search &search : searches) {
        start = Clock::now();
        group.PerformSearch(search.text);
        const double searched = Milliseconds(Clock::now() - start);
        std::vector<CQXContact> results = group.GetResults();
        const double copied = Milliseconds(Clock::now() - start);
        std::u16string xml = group.WriteXml(results);
        const double elapsed = Milliseconds(Clock::now() - start);
        std::printf("  (%zu results; search %.1f ms, copy %.1f ms, XML %.1f ms)\n", results.size(), searched,
                    copied - searched, elapsed - copied);
        Report(search.what, elapsed, search.target);
        if (allXml.empty())
            allXml = std::move(xml);
    }

    // The installation's templates and the user's profile folder, as the page needs them.
    SetBaseDirectory((root / "install").string());
    for (const auto &file :
         std::filesystem::directory_iterator(std::string(QX_SOURCE_DIR) + "/server_process/conf"))
        std::filesystem::copy_file(file.path(), GetConfFilePath(file.path().filename().string()));
    CreateProfileFolder("bench");
    GetLanguageCode(); // the server has its registry open long before a page is written

    // The first page of a fresh process, from the first 500 rows.
    group.PerformSearch(u"");
    std::vector<CQXContact> firstRows = group.GetResults();
    firstRows.resize(std::min<std::size_t>(firstRows.size(), kFirstPageRows));
    const std::string firstPath = (root / "first.xml").string();
    std::ofstream(firstPath, std::ios::binary) << Utf16ToUtf8(group.WriteXml(firstRows));
    const double firstPage = FirstPageInFreshProcess(firstPath, (root / "install").string());
    if (firstPage < 0) {
        std::fprintf(stderr, "the fresh process made no page\n");
        return 1;
    }
    Report("first page of a fresh process, 500 rows", firstPage, 500);

    start = Clock::now();
    group.PerformSearch(u"person");
    std::vector<CQXContact> results = group.GetResults();
    const std::u16string documentText = group.WriteXml(results);
    const double written = Milliseconds(Clock::now() - start);
    const long sizeBefore = ResidentKiB();
    ResetPeakResident();
    const std::string page = CDirectoryPages::Render(0, "bench", 0, documentText);
    const double paged = Milliseconds(Clock::now() - start);
    const long sizeAfter = ResidentKiB();
    const long sizePeak = PeakResidentKiB();
    std::printf("  (search and XML %.1f ms, page %.1f ms, %ju bytes)\n", written, paged - written,
                static_cast<std::uintmax_t>(std::filesystem::file_size(page)));
    Report("search + XML + HTML, all matching", paged, 500);

    // The page and its floor in turns, compared by their medians: the floor warm from a first run,
    // with its template compiled once, as the product keeps its own.
    constexpr int kRuns = 5;
    const std::string documentUtf8 = Utf16ToUtf8(documentText);
    const bench_plain::CPlainPage plain(GetConfFilePath("GroupDirectory.xsl"));
    const std::string plainPath = (root / "plain.html").string();
    plain.Make(documentUtf8, plainPath);
    std::vector<double> pages, floors;
    for (int run = 0; run < kRuns; ++run) {
        start = Clock::now();
        CDirectoryPages::Render(0, "bench", 0, documentText);
        pages.push_back(Milliseconds(Clock::now() - start));
        floors.push_back(plain.Make(documentUtf8, plainPath));
    }
    const double pageTime = Median(pages), floor = Median(floors);
    std::printf("%-44s %9.1f ms   (the floor, median of %d)\n", "plain libxml2 + libxslt page", floor, kRuns);
    const double ratio = pageTime / floor;
    std::printf("%-44s %9.1f ms   %5.2f x floor   goal <= 1.50  %s\n", "page of all entries", pageTime, ratio,
                ratio <= 1.5 ? "met" : "MISSED");

    // The memory a page used stays for the next page and goes back once the process is idle.
    XmlPageHeap::SetIdleDelay(std::chrono::milliseconds(0));
    CDirectoryPages::Render(0, "bench", 0, documentText);
    const auto idle = Clock::now() + std::chrono::seconds(20);
    while (XmlPageHeap::HeldBytes() != 0 && Clock::now() < idle)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const long sizeIdle = ResidentKiB();
    std::printf("%-44s %9.1f MB   after the page %.1f MB, peak %.1f MB, idle %.1f MB\n",
                "process size before the page", sizeBefore / 1024.0, sizeAfter / 1024.0, sizePeak / 1024.0,
                sizeIdle / 1024.0);
    const double kept = (sizeIdle - sizeBefore) / 1024.0;
    std::printf("%-44s %9.1f MB   goal <= 5 MB   %s\n", "kept once idle after the page", kept,
                kept <= 5 ? "met" : "MISSED");

    // Right to left: every alignment of the page swaps.
    testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                  "\"langExt\"=\"custom\"\n\"rtlSupport\"=dword:00000001\n");
    start = Clock::now();
    CDirectoryPages::Render(0, "bench", 0, documentText);
    Report("HTML, right to left", Milliseconds(Clock::now() - start), 500);

    std::filesystem::remove_all(root);
    return 0;
}
