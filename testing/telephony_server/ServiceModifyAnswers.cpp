/*
 * Answers documents that change service settings, without storing the new settings. The first
 * command's name decides whether the document is taken; then each command adds a success or error
 * command to one string, which TelephonyScenario frames. Failures set by a test wait in a map
 * under m_lock until a matching command uses them up.
 */
#include "testing/telephony_server/ServiceModifyAnswers.h"

#include "testing/telephony_server/TelephonyScenario.h"

#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <iterator>

namespace testing_telephony {

namespace {

constexpr const char *kModifyRequests[] = {
    "UserCallForwardingAlwaysModifyRequest",
    "UserCallForwardingBusyModifyRequest",
    "UserCallForwardingNoAnswerModifyRequest",
    "UserDoNotDisturbModifyRequest",
    "UserAnonymousCallRejectionModifyRequest",
    "UserAutomaticCallbackModifyRequest",
    "UserSimultaneousRingPersonalModifyRequest14sp4",
    "UserSimultaneousRingPersonalAddPhoneNumberRequest",
    "UserSimultaneousRingPersonalModifyPhoneNumberRequest",
    "UserSimultaneousRingPersonalDeletePhoneNumberRequest",
    "UserRemoteOfficeModifyRequest",
    "UserCallWaitingModifyRequest",
    "UserExternalCallingLineIDDeliveryModifyRequest",
    "UserInternalCallingLineIDDeliveryModifyRequest",
    "UserCallingLineIDDeliveryBlockingModifyRequest",
    "UserTarvexExpressModifyRequest",
    "UserVoiceMessagingUserModifyVoiceManagementRequest",
    "UserCalVoraAnywhereModifyRequest",
    "UserCalVoraAnywhereAddPhoneNumberRequest",
    "UserCalVoraAnywhereModifyPhoneNumberRequest",
    "UserCalVoraAnywhereDeletePhoneNumberRequest",
    "UserVoiceMessagingUserModifyGreetingRequest16",
};

} // namespace

bool ServiceModifyAnswers::IsModifyRequest(const std::string &request)
{
    return std::find(std::begin(kModifyRequests), std::end(kModifyRequests), request) !=
           std::end(kModifyRequests);
}

// Holds one failure per name: a second call before the command arrives replaces the summary and
// does not queue another failure.
void ServiceModifyAnswers::FailService(const std::string &request, const std::string &summaryEnglish)
{
    std::lock_guard lock(m_lock);
    m_failures[request] = summaryEnglish;
}

std::optional<std::string> ServiceModifyAnswers::Answer(const XmlDocument &document)
{
    const XmlNodeList commands = document.selectNodes("//*[local-name()='command']");
    // Later commands are not checked against the list; they too get a success unless a failure is
    // set for them.
    if (commands.length() == 0 || !IsModifyRequest(commands.item(0).getAttribute("xsi:type").value_or("")))
        return std::nullopt;
    std::lock_guard lock(m_lock);
    std::string answer;
    for (const XmlNode &command : commands) {
        const std::string type = command.getAttribute("xsi:type").value_or("");
        // A command with its own echo attribute gets that back; otherwise its type serves as the
        // echo.
        const std::string echo = command.getAttribute("echo").value_or(type);
        const auto failure = m_failures.find(type);
        if (failure == m_failures.end()) {
            answer += SZRICommand{"c:SuccessResponse", " echo=\"" + EscapeXml(echo) + "\"", ""}.Text();
            continue;
        }
        answer += ZRIErrorCommand(echo, failure->second).Text();
        // Erased only after the summary was used. If a document holds the same request twice, the
        // first fails and the second succeeds.
        m_failures.erase(failure);
    }
    return answer;
}

} // namespace testing_telephony
