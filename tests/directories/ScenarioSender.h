#pragma once
// A stand-in for the contact controller's sending side: each request is filled by the real ZRI
// manager, answered in process by the telephony server simulator's scenario, and each answer
// document is made into its message by the real message factory and offered to the directories,
// as the controller does on the reader thread. Answers can be held back instead, so a test
// decides when (and on which thread) they arrive.

#include "connection/XMLMessageProcessor.h"
#include "dataprotocol/ZRIGetSpeedDialRequest.h"
#include "dataprotocol/ZRIGroupDirectoryRequest.h"
#include "dataprotocol/ZRILDAPDirectoryRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPersonalDirectoryRequest.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRIUserCallLogsRequest.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsRequest.h"
#include "directories/QXServerHostedDirectory.h"
#include "directories/QXServerMsgSender.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyScenario.h"

#include <memory>
#include <string>
#include <vector>

namespace directories_tests {

class ScenarioSender : public IQXServerMsgSender {
public:
    ScenarioSender(std::string folder, testing_telephony::SAccount account = {})
        : m_folder(std::move(folder)), m_account(account), m_scenario(account)
    {
        SetGroupId(account.groupId);
        SetServiceProviderId(account.serviceProviderId);
        m_zri.SetSessionId("127,0,0,1,42");
        m_zri.SetServerVersion(account.serverVersion, false);
    }
    ~ScenarioSender() override
    {
        SetGroupId("");
        SetServiceProviderId("");
        SetServerVersionValue("");
    }

    // The directories offered every answer, in this order.
    void Offer(IQXServerHostedDirectory *directory) { m_directories.push_back(directory); }
    testing_telephony::TelephonyScenario &Scenario() { return m_scenario; }
    // False: answers are kept in Held() instead of being offered.
    void SetDelivering(bool delivering) { m_delivering = delivering; }
    std::vector<std::unique_ptr<CGenericMessage>> &Held() { return m_held; }
    // The xsi:type of each request sent, in order; LDAP pages with their page number.
    const std::vector<std::string> &Sent() const { return m_sent; }

    void Reserved(int) override {}
    void RequestPersonalDirectory() override
    {
        CZRIPersonalDirectoryRequest request;
        if (m_zri.PreparePersonalDirectoryRequest(request, m_account.user))
            Send(request);
    }
    void RequestGroupDirectory() override
    {
        CZRIGroupDirectoryRequest request;
        if (m_zri.PrepareGroupDirectoryRequest(request, m_account.user, m_userLevel))
            Send(request);
    }
    void RequestSpeedDials() override
    {
        CZRIGetSpeedDialRequest request;
        if (m_zri.PrepareSpeedDialRequest(request, m_account.user))
            Send(request);
    }
    void RequestEnhancedCallHistory(bool enhanced) override
    {
        if (enhanced) {
            CZRIUserEnhancedCallLogsRequest request;
            if (m_zri.PrepareEnhancedCallLogsRequest(request, m_account.user))
                Send(request);
        } else {
            CZRIUserCallLogsRequest request;
            if (m_zri.PrepareCallLogsRequest(request, m_account.user))
                Send(request);
        }
    }
    void RequestLDAPDirectory(const std::string &searchText, int pageNumber, bool lastPage) override
    {
        CZRILDAPDirectoryRequest request;
        if (m_zri.PrepareLDAPDirectoryRequest(request, m_account.user, searchText, pageNumber, lastPage))
            Send(request, " page " + std::to_string(pageNumber));
    }

    // The message the factory makes of an answer document.
    std::unique_ptr<CGenericMessage> Parse(const std::string &document)
    {
        const std::string path = m_folder + "/answer" + std::to_string(m_parsed++) + ".xml";
        testing_support::WriteFileText(path, document);
        return XMLMessageProcessor::CreateGenericMessage(path, &CXMLMessage::ParseXML);
    }

    void UseGroupLevel() { m_userLevel = false; }

private:
    void Send(CGenericMessage &request, const std::string &note = "")
    {
        std::string text;
        request.ToString(text);
        const std::string marker = "xsi:type=\"";
        const std::size_t at = text.find(marker) + marker.size();
        m_sent.push_back(text.substr(at, text.find('"', at) - at) + note);
        for (const std::string &document : m_scenario.Answer(text)) {
            std::unique_ptr<CGenericMessage> message = Parse(document);
            if (!m_delivering) {
                m_held.push_back(std::move(message));
                continue;
            }
            for (IQXServerHostedDirectory *directory : m_directories)
                directory->ProcessResponse(message.get());
        }
    }

    std::string m_folder;
    testing_telephony::SAccount m_account;
    testing_telephony::TelephonyScenario m_scenario;
    CZRIManager m_zri;
    std::vector<IQXServerHostedDirectory *> m_directories;
    std::vector<std::string> m_sent;
    std::vector<std::unique_ptr<CGenericMessage>> m_held;
    bool m_delivering = true;
    bool m_userLevel = true;
    int m_parsed = 0;
};

} // namespace directories_tests
