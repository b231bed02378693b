// The group directory at size: a 10,000-row answer from the telephony server simulator's data is
// parsed by the message factory and loaded into the group directory; then searches that match
// every entry, 1% of them and none, each followed by the directory document; finally the
// document of all entries becomes the group directory's page, as the application controller
// writes it with the shipped template. Each figure is printed with its target (release build);
// the page is also made with plain libxml2 and libxslt from the same document (parse, compile
// the template, transform, serialise), the floor, and the page's time is shown as a ratio of it.
//
//   DirectorySearchBench [rows]     (default 10000)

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
#include "testing/support/RegistrySeed.h"
#include "testing/telephony_server/TelephonyScenario.h"

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

testing_telephony::SAccount AccountWithRows(int rows)
{
    testing_telephony::SAccount account;
    account.directory.groupDirectory.clear();
    for (int row = 0; row < rows; ++row) {
        char number[16], team[16];
        std::snprintf(number, sizeof number, "55%06d", row);
        std::snprintf(team, sizeof team, "Team %02d", row % 100);
        account.directory.groupDirectory.push_back({"Person " + std::to_string(row), number,
                                                    std::to_string(10000 + row), "079" + std::string(number),
                                                    "user" + std::to_string(row) + "@example.com", team});
    }
    return account;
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

// The page's work done with libxml2 and libxslt alone, without our layer: milliseconds.
double PlainLibxsltPage(const std::string &document, const std::string &templatePath)
{
    const auto start = Clock::now();
    xmlDocPtr doc =
        xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr, XML_PARSE_NONET);
    xsltStylesheetPtr style = xsltParseStylesheetFile(BAD_CAST templatePath.c_str());
    xmlDocPtr result = xsltApplyStylesheet(style, doc, nullptr);
    xmlChar *text = nullptr;
    int size = 0;
    xsltSaveResultToString(&text, &size, result, style);
    const double elapsed = Milliseconds(Clock::now() - start);
    xmlFree(text);
    xmlFreeDoc(result);
    xsltFreeStylesheet(style);
    xmlFreeDoc(doc);
    return elapsed;
}

void Report(const char *what, double milliseconds, double target)
{
    std::printf("%-44s %9.1f ms   target %6.0f ms   %s\n", what, milliseconds, target,
                milliseconds <= target ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qx-dirbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    setenv("QX_STATE_ROOT", root.c_str(), 1);

    const testing_telephony::SAccount account = AccountWithRows(rows);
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

    start = Clock::now();
    group.PerformSearch(u"person");
    std::vector<CQXContact> results = group.GetResults();
    const std::u16string documentText = group.WriteXml(results);
    const double written = Milliseconds(Clock::now() - start);
    const std::string page = CDirectoryPages::Render(0, "bench", documentText);
    const double paged = Milliseconds(Clock::now() - start);
    std::printf("  (search and XML %.1f ms, page %.1f ms, %ju bytes)\n", written, paged - written,
                static_cast<std::uintmax_t>(std::filesystem::file_size(page)));
    Report("search + XML + HTML, all matching", paged, 500);

    // Best of three each, so that the ratio compares warm runs.
    double pageBest = paged - written, floor = 1e9;
    const std::string documentUtf8 = Utf16ToUtf8(documentText);
    for (int run = 0; run < 3; ++run) {
        start = Clock::now();
        CDirectoryPages::Render(0, "bench", documentText);
        pageBest = std::min(pageBest, Milliseconds(Clock::now() - start));
        floor = std::min(floor, PlainLibxsltPage(documentUtf8, GetConfFilePath("GroupDirectory.xsl")));
    }
    std::printf("%-44s %9.1f ms   best of 3\n", "page alone", pageBest);
    std::printf("%-44s %9.1f ms   page %.2f x floor\n", "floor: plain libxml2 + libxslt", floor,
                pageBest / floor);

    // Right to left: every alignment of the page swaps.
    testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                  "\"langExt\"=\"custom\"\n\"rtlSupport\"=dword:00000001\n");
    start = Clock::now();
    CDirectoryPages::Render(0, "bench", documentText);
    Report("HTML, right to left", Milliseconds(Clock::now() - start), 500);

    std::filesystem::remove_all(root);
    return 0;
}
