/*
 * Writes the express profile settings as one modify command into the CZRIModifyServices message it
 * refers to, which must outlive this object. CreateTPXModifyRequest opens the command, adds the
 * selected profile and the group of each changed profile, and closes it. The profile methods open
 * a group and fill it mostly through three shared helpers, so the order of calls is the order of
 * the elements in the document.
 */
#include "dataprotocol/ZRIExpressProfileCommands.h"

#include "core/ServiceConfig.h"
#include "dataprotocol/ZRIModifyServices.h"

namespace {

// The text of a value 0, 1, ... ; null for a value outside the list.
template <std::size_t N> const char *TextOf(int value, const char *const (&texts)[N])
{
    // The sign test comes first, so the cast sees no negative value. With the two entries of
    // kActions, 1 gives "Forward", while 2 and -1 give null.
    return value >= 0 && static_cast<std::size_t>(value) < N ? texts[value] : nullptr;
}

// The index is the stored profile number, so the order must not change. The empty first text is
// not a null pointer, which is why profile 0 still gets its element.
constexpr const char *kProfiles[] = {"", "Available In Office", "Available Out Of Office", "Busy",
                                     "Unavailable"};
constexpr const char *kActions[] = {"Transfer To Voice Mail", "Forward"};
constexpr const char *kGreetings[] = {"No Answer", "Unavailable"};

} // namespace

void CZRIExpressProfileCommands::CreateTPXModifyRequest(CServiceConfig &config)
{
    const CServiceTPXConfig &record = config.GetTPXConfig();
    XmlNode command = m_message.OpenCommand(kRequest);
    if (const char *profile = TextOf(record.GetActiveProfile(), kProfiles))
        m_message.AddNilValue(command, "profile", profile);
    // Each bit is tested on its own, so one command can carry several groups, or none beside the
    // selected profile.
    if (config.IsModified(SERVICE_MODIFIED_TPX_IN_OFFICE))
        AddTPXInOfficeProfile(command, record.GetInOfficeConfig());
    if (config.IsModified(SERVICE_MODIFIED_TPX_OUT_OF_OFFICE))
        AddTPXOutOfOfficeProfile(command, record.GetOutOfOfficeConfig());
    if (config.IsModified(SERVICE_MODIFIED_TPX_BUSY))
        AddTPXBusyProfile(command, record.GetBusyConfig());
    if (config.IsModified(SERVICE_MODIFIED_TPX_UNAVAILABLE))
        AddTPXUnavailableProfile(command, record.GetUnavailableConfig());
    m_message.CloseCommand(command);
}

void CZRIExpressProfileCommands::AddTPXInOfficeProfile(const XmlNode &command,
                                                       const CServiceTPXInOfficeConfig &profile)
{
    XmlNode group = m_message.AddGroup(command, "availableInOffice");
    m_message.AddNilValue(group, "additionalPhoneNumberToRing", profile.GetAdditionalPhoneNumberToRing());
    AddCallHandling(group, "busySetting", profile.GetBusySettingAction(),
                    profile.GetBusyForwardingPhoneNumber());
    AddCallHandling(group, "noAnswerSetting", profile.GetNoAnswerSettingAction(),
                    profile.GetNoAnswerForwardingPhoneNumber());
}

void CZRIExpressProfileCommands::AddTPXOutOfOfficeProfile(const XmlNode &command,
                                                          const CServiceTPXOutOfOfficeConfig &profile)
{
    XmlNode group = m_message.AddGroup(command, "availableOutOfOffice");
    AddCallHandling(group, "incomingCalls", profile.GetIncomingCallsAction(),
                    profile.GetIncomingCallsForwardingPhoneNumber());
    AddEmailNotify(group, "incomingCallNotify", profile.GetSendEmail(), profile.GetEmailAddress());
}

void CZRIExpressProfileCommands::AddTPXBusyProfile(const XmlNode &command,
                                                   const CServiceTPXBusyConfig &profile)
{
    // The busy record is passed on as the excluded-numbers record that it shares with the
    // unavailable profile; the e-mail notice is added from the busy record itself.
    XmlNode group = m_message.AddGroup(command, "busy");
    AddExcludedNumbers(group, profile);
    AddEmailNotify(group, "voiceMailNotify", profile.GetSendEmail(), profile.GetEmailAddress());
}

void CZRIExpressProfileCommands::AddTPXUnavailableProfile(const XmlNode &command,
                                                          const CServiceTPXUnavailableConfig &profile)
{
    XmlNode group = m_message.AddGroup(command, "unavailable");
    AddExcludedNumbers(group, profile);
    if (const char *greeting = TextOf(profile.GetVoiceMailGreeting(), kGreetings))
        m_message.AddValue(group, "voiceMailGreeting", greeting);
}

void CZRIExpressProfileCommands::AddCallHandling(const XmlNode &parent, const char *name, int action,
                                                 const std::string &number)
{
    XmlNode group = m_message.AddGroup(parent, name);
    if (const char *text = TextOf(action, kActions))
        m_message.AddValue(group, "action", text);
    // The number is written whatever the action is, so a transfer to voice mail (0) still sends
    // the stored forwarding number.
    m_message.AddNilValue(group, "forwardingPhoneNumber", number);
}

void CZRIExpressProfileCommands::AddExcludedNumbers(const XmlNode &parent,
                                                    const CServiceTPXExcludedNumbersConfig &profile)
{
    XmlNode group = m_message.AddGroup(parent, "incomingCalls");
    m_message.AddFlag(group, "sendCallsToVoiceMailExceptExcludedNumbers",
                      profile.GetSendCallsToVoiceMailExceptExcludedNumbers());
    // All three slots are written, filled or not, so a number the user has cleared goes out as an
    // empty value instead of being left out.
    m_message.AddNilValue(group, "excludedPhoneNumber01", profile.GetExcludedPhoneNumber01());
    m_message.AddNilValue(group, "excludedPhoneNumber02", profile.GetExcludedPhoneNumber02());
    m_message.AddNilValue(group, "excludedPhoneNumber03", profile.GetExcludedPhoneNumber03());
    m_message.AddNilValue(group, "forwardExcludedNumbersTo", profile.GetForwardExcludedNumbersTo());
}

void CZRIExpressProfileCommands::AddEmailNotify(const XmlNode &parent, const char *name, bool sendEmail,
                                                const std::string &address)
{
    // The address is sent even when sendEmail is false, so switching the notice off does not drop
    // the address from the command.
    XmlNode group = m_message.AddGroup(parent, name);
    m_message.AddFlag(group, "sendEmail", sendEmail);
    m_message.AddNilValue(group, "emailAddress", address);
}
