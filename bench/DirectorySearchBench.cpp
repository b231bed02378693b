// The group directory at size: a 10,000-row answer from the telephony server simulator's data is
// parsed by the message factory and loaded into the group directory; then searches that match
// every entry, 1% of them and none, each followed by the directory document; finally the
// document of all entries becomes an HTML table through XSLT. Each figure is printed with its
// target (release build).
//
//   DirectorySearchBench [rows]     (default 10000)

#include "connection/XMLMessageProcessor.h"
#include "dataprotocol/ZRIGroupDirectoryRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "directories/QXServerMsgSender.h"
#include "directories/QXZRIGroupDirectory.h"
#include "platform/win/TextConversion.h"
#include "platform/xml/XmlDocument.h"
#include "testing/telephony_server/TelephonyScenario.h"

#include <chrono>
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

// A directory table page, as the HTML pages of the directories are shaped.
const char *const kStylesheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/">
<html><body><table>
<tr><th>Name</th><th>Phone</th><th>Extension</th><th>Mobile</th><th>Department</th></tr>
<xsl:for-each select="QXGroupDirectory/Entry">
<tr><td><xsl:value-of select="FullName"/></td><td><a href="dial:{DefaultPhone}"><xsl:value-of select="DefaultPhone"/></a></td>
<td><xsl:value-of select="ExtensionNumber"/></td><td><xsl:value-of select="MobilePhone"/></td>
<td><xsl:value-of select="Department"/></td></tr>
</xsl:for-each>
</table></body></html>
</xsl:template>
</xsl:stylesheet>)";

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

    start = Clock::now();
    group.PerformSearch(u"person");
    std::vector<CQXContact> results = group.GetResults();
    const std::string documentText = Utf16ToUtf8(group.WriteXml(results));
    XmlDocument document = XmlDocument::Create();
    XmlDocument stylesheet = XmlDocument::Create();
    if (!document.loadXML(documentText) || !stylesheet.loadXML(kStylesheet)) {
        std::printf("document or stylesheet did not load\n");
        return 1;
    }
    const double loaded = Milliseconds(Clock::now() - start);
    const std::string html = document.transformNode(stylesheet);
    std::printf("  (search, XML and loading it %.1f ms)\n", loaded);
    Report("search + XML + HTML, all matching", Milliseconds(Clock::now() - start), 500);
    std::printf("  (%zu bytes of HTML)\n", html.size());

    std::filesystem::remove_all(root);
    return 0;
}
