/*
 * Answers queries for a user's service settings from a fixed table of request names, answer types
 * and default contents. A test may replace a service's content or make it fail; both are kept in
 * maps by request name under m_lock. Answer decides by the first command's type whether the
 * document belongs here, then builds one SZRICommand per command and has the scenario frame them.
 * For each command a set failure comes first, then the check that the request is known, then the
 * test's content, and last the default.
 */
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
    // Listed separately because it can't be derived from the request name: the Advanced Voice
    // Management request ends in 14sp3, its answer type has no such ending.
    const char *response;
    // Inserted into the command without escaping, so it must be well-formed elements.
    const char *content;
};

constexpr const char *kInactive = "<isActive>false</isActive>";
// No profile selected; the four profiles as a new account has them: calls to voice mail, no
// forwarding numbers, no e-mail, no exception numbers.
constexpr const char *kExpressProfiles =
    "<profile>None</profile>"
    "<availableInOffice><additionalPhoneNumberToRing xsi:nil=\"true\"/>"
    "<busySetting><action>Transfer To Voice Mail</action><forwardingPhoneNumber xsi:nil=\"true\"/></busySetting>"
    "<noAnswerSetting><action>Transfer To Voice Mail</action><forwardingPhoneNumber xsi:nil=\"true\"/>"
    "</noAnswerSetting></availableInOffice>"
    "<availableOutOfOffice><incomingCalls><action>Transfer To Voice Mail</action>"
    "<forwardingPhoneNumber xsi:nil=\"true\"/></incomingCalls>"
    "<incomingCallNotify><sendEmail>false</sendEmail><emailAddress xsi:nil=\"true\"/></incomingCallNotify>"
    "</availableOutOfOffice>"
    "<busy><incomingCalls><sendCallsToVoiceMailExceptExcludedNumbers>false</sendCallsToVoiceMailExceptExcludedNumbers>"
    "</incomingCalls><voiceMailNotify><sendEmail>false</sendEmail></voiceMailNotify></busy>"
    "<unavailable><incomingCalls><sendCallsToVoiceMailExceptExcludedNumbers>false"
    "</sendCallsToVoiceMailExceptExcludedNumbers></incomingCalls><voiceMailGreeting>No Answer</voiceMailGreeting>"
    "</unavailable>";

// Names are matched whole, version ending included. The two no-answer forwarding forms are
// therefore separate services, and content or a failure set for one leaves the other unchanged. A
// new row makes the request known to ResponseType and Answer alike.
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
    {"UserTarvexExpressGetRequest", "UserTarvexExpressGetResponse", kExpressProfiles},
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

// Returns a pointer into the constant table, which stays valid for the whole run, or null for an
// unknown request.
const SGetService *Find(const std::string &request)
{
    const auto found = std::find_if(std::begin(kServices), std::end(kServices),
                                    [&](const SGetService &service) { return request == service.request; });
    return found == std::end(kServices) ? nullptr : found;
}

} // namespace

// A later call for the same request replaces the earlier content, which is used unescaped. Content
// has no effect while a failure is set for the request, or when the request is not in the table.
void ServiceAnswers::SetServiceAnswer(const std::string &request, const std::string &content)
{
    std::lock_guard lock(m_lock);
    m_contents[request] = content;
}

// The failure stays for every later query, unlike the one in ServiceModifyAnswers, which is used
// up by one command. Setting content afterwards does not lift it.
void ServiceAnswers::FailService(const std::string &request, const std::string &summaryEnglish)
{
    std::lock_guard lock(m_lock);
    m_failures[request] = summaryEnglish;
}

// Needs no lock, as it reads only the constant table.
std::string ServiceAnswers::ResponseType(const std::string &request)
{
    const SGetService *service = Find(request);
    return service ? service->response : "";
}

namespace {

std::string Flag(bool value) { return value ? "true" : "false"; }

} // namespace

// The table and its headings are written even for an empty list. With active true, ringForAll
// false and the pair "5551", true, the result is isActive true, "Do not Ring if on a Call" and one
// row holding 5551 and true.
std::string ServiceAnswers::SimRingContent(bool active, bool ringForAll,
                                           const std::vector<std::pair<std::string, bool>> &numbers)
{
    std::string table = "<phoneNumberTable><colHeading>Phone Number</colHeading>"
                        "<colHeading>Answer Confirmation Required</colHeading>";
    for (const auto &[number, confirmation] : numbers)
        table += "<row><col>" + EscapeXml(number) + "</col><col>" + Flag(confirmation) + "</col></row>";
    return "<isActive>" + Flag(active) + "</isActive><incomingCalls>" +
           (ringForAll ? "Ring for all Incoming Calls" : "Do not Ring if on a Call") + "</incomingCalls>" + table +
           "</phoneNumberTable>";
}

// Uses only the number and description of each location; its flags and alternate number do not
// appear in this answer.
std::string ServiceAnswers::AnywhereContent(bool alertAll, const std::vector<SAnywhereLocationData> &locations)
{
    std::string table = "<phoneNumberTable><colHeading>Phone Number</colHeading><colHeading>Description</colHeading>";
    for (const SAnywhereLocationData &location : locations)
        table += "<row><col>" + EscapeXml(location.phoneNumber) + "</col><col>" + EscapeXml(location.description) +
                 "</col></row>";
    return "<alertAllLocationsForClickToDialCalls>" + Flag(alertAll) + "</alertAllLocationsForClickToDialCalls>" +
           table + "</phoneNumberTable>";
}

std::vector<std::string> ServiceAnswers::Answer(const TelephonyScenario &scenario,
                                                const XmlDocument &document, const std::string &type) const
{
    // The empty result tells TelephonyScenario::AnswerZRI to try its other handlers. Only the
    // first command is tested here, so an unknown request further on in the document still gets
    // its own error command below.
    if (!Find(type))
        return {};
    // Held until the document is built, so one answer reflects one state of both maps even if a
    // test changes them meanwhile.
    std::lock_guard lock(m_lock);
    std::vector<SZRICommand> commands;
    for (const XmlNode &command : document.selectNodes("//*[local-name()='command']")) {
        const std::string request = command.getAttribute("xsi:type").value_or("");
        const SGetService *service = Find(request);
        // Looked up before the table check, so a failure set for an unknown request replaces the
        // general 4001 text when that request is a later command.
        if (auto failure = m_failures.find(request); failure != m_failures.end())
            commands.push_back(ZRIErrorCommand(request, failure->second));
        else if (!service)
            commands.push_back(ZRIErrorCommand(request, "[Error 4001] Unknown request"));
        else {
            const auto content = m_contents.find(request);
            commands.push_back({service->response, " echo=\"" + request + "\"",
                                content != m_contents.end() ? content->second : service->content});
        }
    }
    return {scenario.ZRICommandsDocument(commands)};
}

} // namespace testing_telephony
