#include "testing/telephony_server/ServiceAnswers.h"

#include "platform/xml/XmlDocument.h"
#include "testing/telephony_server/TelephonyScenario.h"

#include <algorithm>
#include <iterator>

namespace testing_telephony {

namespace {

// A Get request the server knows, its answer type and the settings it reports by default.
struct SGetService {
    const char *request;
    const char *response;
    const char *content;
};

constexpr const char *kInactive = "<isActive>false</isActive>";

const SGetService kServices[] = {
    {"UserCallForwardingAlwaysGetRequest", "UserCallForwardingAlwaysGetResponse",
     "<isActive>false</isActive><isRingSplashActive>false</isRingSplashActive>"},
    {"UserCallForwardingBusyGetRequest", "UserCallForwardingBusyGetResponse", kInactive},
    {"UserCallForwardingNoAnswerGetRequest", "UserCallForwardingNoAnswerGetResponse",
     "<isActive>false</isActive><numberOfRings>3</numberOfRings>"},
    {"UserCallForwardingNoAnswerGetRequest13mp16", "UserCallForwardingNoAnswerGetResponse13mp16",
     "<isActive>false</isActive><numberOfRings>3</numberOfRings>"},
    {"UserDoNotDisturbGetRequest", "UserDoNotDisturbGetResponse",
     "<isActive>false</isActive><ringSplash>false</ringSplash>"},
    {"UserAutomaticCallbackGetRequest", "UserAutomaticCallbackGetResponse", kInactive},
    {"UserExternalCallingLineIDDeliveryGetRequest", "UserExternalCallingLineIDDeliveryGetResponse",
     kInactive},
    {"UserCallWaitingGetRequest17sp4", "UserCallWaitingGetResponse17sp4", kInactive},
    {"UserAnonymousCallRejectionGetRequest", "UserAnonymousCallRejectionGetResponse", kInactive},
    {"UserCallingLineIDDeliveryBlockingGetRequest", "UserCallingLineIDDeliveryBlockingGetResponse",
     kInactive},
    {"UserInternalCallingLineIDDeliveryGetRequest", "UserInternalCallingLineIDDeliveryGetResponse",
     kInactive},
    {"UserTarvexExpressGetRequest", "UserTarvexExpressGetResponse", "<profile>None</profile>"},
    {"UserRemoteOfficeGetRequest", "UserRemoteOfficeGetResponse", kInactive},
    {"UserVoiceMessagingUserGetVoiceManagementRequest13mp8",
     "UserVoiceMessagingUserGetVoiceManagementResponse13mp8",
     "<isActive>false</isActive><processing>Unified Voice and Email Messaging</processing>"},
    {"UserVoiceMessagingUserGetAdvancedVoiceManagementRequest14sp3",
     "UserVoiceMessagingUserGetAdvancedVoiceManagementResponse",
     "<mailServerSelection>Group Mail Server</mailServerSelection>"},
    {"UserSimultaneousRingPersonalGetRequest14sp4", "UserSimultaneousRingPersonalGetResponse14sp4",
     "<isActive>false</isActive><incomingCalls>Do not Ring if on a Call</incomingCalls>"},
    {"UserCalVoraAnywhereGetRequest", "UserCalVoraAnywhereGetResponse",
     "<alertAllLocationsForClickToDialCalls>false</alertAllLocationsForClickToDialCalls>"},
    {"UserVoiceMessagingUserGetGreetingRequest18", "UserVoiceMessagingUserGetGreetingResponse18",
     "<disableMessageDeposit>false</disableMessageDeposit>"},
};

const SGetService *Find(const std::string &request)
{
    const auto found = std::find_if(std::begin(kServices), std::end(kServices),
                                    [&](const SGetService &service) { return request == service.request; });
    return found == std::end(kServices) ? nullptr : found;
}

// One answer command, as TelephonyScenario::ZRIDocument writes its command.
struct SCommand {
    std::string type;
    std::string attributes;
    std::string content;

    std::string Text() const
    {
        return "<command xsi:type=\"" + type + "\"" + attributes + " xmlns=\"\">" + content + "</command>";
    }
};

SCommand Error(const std::string &echo, const std::string &summaryEnglish)
{
    const std::string summary = EscapeXml(summaryEnglish);
    return {"c:ErrorResponse", " echo=\"" + EscapeXml(echo) + "\" type=\"Error\"",
            "<summary>" + summary + "</summary><summaryEnglish>" + summary + "</summaryEnglish>"};
}

} // namespace

void ServiceAnswers::SetServiceAnswer(const std::string &request, const std::string &content)
{
    std::lock_guard lock(m_lock);
    m_contents[request] = content;
}

void ServiceAnswers::FailService(const std::string &request, const std::string &summaryEnglish)
{
    std::lock_guard lock(m_lock);
    m_failures[request] = summaryEnglish;
}

std::string ServiceAnswers::ResponseType(const std::string &request)
{
    const SGetService *service = Find(request);
    return service ? service->response : "";
}

std::vector<std::string> ServiceAnswers::Answer(const TelephonyScenario &scenario,
                                                const XmlDocument &document, const std::string &type) const
{
    if (!Find(type))
        return {};
    std::lock_guard lock(m_lock);
    std::vector<SCommand> commands;
    for (const XmlNode &command : document.selectNodes("//*[local-name()='command']")) {
        const std::string request = command.getAttribute("xsi:type").value_or("");
        const SGetService *service = Find(request);
        if (auto failure = m_failures.find(request); failure != m_failures.end())
            commands.push_back(Error(request, failure->second));
        else if (!service)
            commands.push_back(Error(request, "[Error 4001] Unknown request"));
        else {
            const auto content = m_contents.find(request);
            commands.push_back({service->response, " echo=\"" + request + "\"",
                                content != m_contents.end() ? content->second : service->content});
        }
    }
    // The first command makes the document; the others follow it inside the document element.
    std::string answer = scenario.ZRIDocument(commands[0].type, commands[0].attributes, commands[0].content);
    std::string rest;
    for (std::size_t i = 1; i < commands.size(); ++i)
        rest += commands[i].Text();
    answer.insert(answer.rfind("</QuorvelDocument>"), rest);
    return {answer};
}

} // namespace testing_telephony
