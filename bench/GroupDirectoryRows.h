#pragma once
// The group directory of the directory benchmarks: `rows` people of a hundred teams, as the
// telephony server simulator serves them; the simulator's answer to the group directory request;
// and the document the server's group directory writes of them (the XML a directory page is made
// from), for the benchmarks' plain libxml2 floors.

#include "dataprotocol/ZRIGroupDirectoryRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "testing/telephony_server/TelephonyScenario.h"

#include <cstdio>
#include <string>
#include <vector>

namespace bench_directory {

inline testing_telephony::SAccount AccountWithRows(int rows)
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

// The simulator's answer document to the group directory request of the account's user (whose
// group this process's requests name from now on).
inline std::string GroupAnswerDocument(const testing_telephony::SAccount &account)
{
    SetGroupId(account.groupId);
    SetServiceProviderId(account.serviceProviderId);
    CZRIManager zri;
    zri.SetSessionId("127,0,0,1,42");
    zri.SetServerVersion(account.serverVersion, false);
    CZRIGroupDirectoryRequest request;
    zri.PrepareGroupDirectoryRequest(request, account.user, true);
    std::string text;
    request.ToString(text);
    testing_telephony::TelephonyScenario scenario(account);
    const std::vector<std::string> answers = scenario.Answer(text);
    return answers.empty() ? std::string() : answers.front();
}

// The group directory's document of every row of `account` (UTF-8): each entry's fields in the
// order of their names. The rows hold no character that needs escaping.
inline std::string GroupDirectoryDocument(const testing_telephony::SAccount &account)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QXGroupDirectory>\n";
    const auto field = [&](const char *name, const std::string &value) {
        if (!value.empty())
            xml.append("<").append(name).append(">").append(value).append("</").append(name).append(">");
    };
    for (const testing_telephony::SGroupDirectoryRow &row : account.directory.groupDirectory) {
        xml += "<Entry>\n";
        field("DefaultPhone", row.number);
        field("Department", row.department);
        field("EMailAddress", row.emailAddress);
        field("ExtensionNumber", row.extension);
        field("FullName", row.name);
        field("MobilePhone", row.mobile);
        xml += "\n</Entry>\n";
    }
    xml += "</QXGroupDirectory>\n";
    return xml;
}

} // namespace bench_directory
