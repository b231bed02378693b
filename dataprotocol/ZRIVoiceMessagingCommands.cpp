/*
 * Translates voice mail settings into modify commands on the message held in m_message. Each
 * method opens a command, adds the elements to the node it gets back and closes that same node, so
 * new elements belong between the two calls. The record is only read, and elements are added in
 * the order of the calls.
 */
#include "dataprotocol/ZRIVoiceMessagingCommands.h"

#include "core/ServiceVMConfig.h"
#include "core/ServiceVMGreetingOnlyConfig.h"
#include "dataprotocol/ZRIModifyServices.h"

void CZRIVoiceMessagingCommands::CreateVMModifyRequest(const CServiceVMConfig &record)
{
    XmlNode command = m_message.OpenCommand(kManagementRequest);
    m_message.AddFlag(command, "isActive", record.IsActive());
    // At most one processing value is sent. Unified messaging wins when both settings are on, and
    // with neither on the element is left out.
    if (record.GetUnifiedMessaging())
        m_message.AddValue(command, "processing", "Unified Voice and Email Messaging");
    else if (record.GetDeliverToEmailOnly())
        m_message.AddValue(command, "processing", "Deliver To Email Address Only");
    // The three e-mail addresses and the transfer number are passed on whether or not the flag
    // that goes with them is on, so switching a flag off does not by itself hold back the stored
    // value.
    m_message.AddNilValue(command, "voiceMessageDeliveryEmailAddress",
                          record.GetVoiceMessageDeliveryEmailAddress());
    m_message.AddFlag(command, "usePhoneMessageWaitingIndicator",
                      record.GetUsePhoneMessageWaitingIndicator());
    m_message.AddFlag(command, "sendVoiceMessageNotifyEmail", record.GetSendVoiceMessageNotifyEmail());
    m_message.AddNilValue(command, "voiceMessageNotifyEmailAddress",
                          record.GetVoiceMessageNotifyEmailAddress());
    m_message.AddFlag(command, "sendCarbonCopyVoiceMessage", record.GetSendCarbonCopyVoiceMessage());
    m_message.AddNilValue(command, "voiceMessageCarbonCopyEmailAddress",
                          record.GetVoiceMessageCarbonCopyEmailAddress());
    m_message.AddFlag(command, "transferOnZeroToPhoneNumber", record.GetTransferOnZeroToPhoneNumber());
    m_message.AddNilValue(command, "transferPhoneNumber", record.GetTransferPhoneNumber());
    m_message.AddFlag(command, "alwaysRedirectToVoiceMail", record.GetAlwaysRedirectToVoiceMail());
    m_message.AddFlag(command, "busyRedirectToVoiceMail", record.GetBusyRedirectToVoiceMail());
    m_message.AddFlag(command, "noAnswerRedirectToVoiceMail", record.GetNoAnswerRedirectToVoiceMail());
    m_message.CloseCommand(command);
}

// Sends the greeting settings as a command of its own, separate from the one for the voice mail
// settings above.
void CZRIVoiceMessagingCommands::CreateVMGreetingModifyRequest(const CServiceVMGreetingOnlyConfig &record)
{
    XmlNode command = m_message.OpenCommand(kGreetingRequest);
    m_message.AddFlag(command, "disableMessageDeposit", record.GetDisableMessageDeposit());
    // The enumerator is mapped to the text used in the command. Each new action needs a case here,
    // or it is treated like the default.
    switch (record.GetDisableMessageDepositAction()) {
    case CServiceVMGreetingOnlyConfig::ACTION_DISCONNECT:
        m_message.AddValue(command, "disableMessageDepositAction", "Disconnect");
        break;
    case CServiceVMGreetingOnlyConfig::ACTION_FORWARD:
        m_message.AddValue(command, "disableMessageDepositAction", "Forward");
        break;
    // Any other action adds no disableMessageDepositAction element, while the flag above is still
    // sent.
    default:
        break;
    }
    // Not tied to the action: the destination is handed over for Disconnect as well as for
    // Forward.
    m_message.AddValueIfSet(command, "greetingOnlyForwardDestination", record.GetForwardDestination());
    m_message.CloseCommand(command);
}
