#pragma once
// Voice management settings of voice messaging. Message processing is one of two choices,
// "Unified Voice and Email Messaging" or "Deliver To Email Address Only"; their setters keep
// the two flags opposite (both are false until one is set). `mailServerConfigured` says whether
// the server named a mail server with all its settings; it is neither compared nor reset.
// The state letter starts at 'D' and a reset makes it 'H'.

#include "core/ServiceBaseConfig.h"

#include <string>

class CServiceVMConfig final : public CServiceBaseConfig {
public:
    CServiceVMConfig() : CServiceBaseConfig('D') {}

    bool GetUnifiedMessaging() const { return unifiedMessaging; }
    void SetUnifiedMessaging(bool unified)
    {
        unifiedMessaging = unified;
        deliverToEmailOnly = !unified;
    }
    bool GetDeliverToEmailOnly() const { return deliverToEmailOnly; }
    void SetDeliverToEmailOnly(bool emailOnly)
    {
        deliverToEmailOnly = emailOnly;
        unifiedMessaging = !emailOnly;
    }
    bool GetUsePhoneMessageWaitingIndicator() const { return usePhoneMessageWaitingIndicator; }
    void SetUsePhoneMessageWaitingIndicator(bool use) { usePhoneMessageWaitingIndicator = use; }
    const std::string &GetVoiceMessageDeliveryEmailAddress() const
    {
        return voiceMessageDeliveryEmailAddress;
    }
    void SetVoiceMessageDeliveryEmailAddress(const std::string &address)
    {
        voiceMessageDeliveryEmailAddress = address;
    }
    bool GetSendVoiceMessageNotifyEmail() const { return sendVoiceMessageNotifyEmail; }
    void SetSendVoiceMessageNotifyEmail(bool send) { sendVoiceMessageNotifyEmail = send; }
    const std::string &GetVoiceMessageNotifyEmailAddress() const { return voiceMessageNotifyEmailAddress; }
    void SetVoiceMessageNotifyEmailAddress(const std::string &address)
    {
        voiceMessageNotifyEmailAddress = address;
    }
    bool GetSendCarbonCopyVoiceMessage() const { return sendCarbonCopyVoiceMessage; }
    void SetSendCarbonCopyVoiceMessage(bool send) { sendCarbonCopyVoiceMessage = send; }
    const std::string &GetVoiceMessageCarbonCopyEmailAddress() const
    {
        return voiceMessageCarbonCopyEmailAddress;
    }
    void SetVoiceMessageCarbonCopyEmailAddress(const std::string &address)
    {
        voiceMessageCarbonCopyEmailAddress = address;
    }
    bool GetTransferOnZeroToPhoneNumber() const { return transferOnZeroToPhoneNumber; }
    void SetTransferOnZeroToPhoneNumber(bool transfer) { transferOnZeroToPhoneNumber = transfer; }
    const std::string &GetTransferPhoneNumber() const { return transferPhoneNumber; }
    void SetTransferPhoneNumber(const std::string &number) { transferPhoneNumber = number; }
    bool GetAlwaysRedirectToVoiceMail() const { return alwaysRedirectToVoiceMail; }
    void SetAlwaysRedirectToVoiceMail(bool redirect) { alwaysRedirectToVoiceMail = redirect; }
    bool GetBusyRedirectToVoiceMail() const { return busyRedirectToVoiceMail; }
    void SetBusyRedirectToVoiceMail(bool redirect) { busyRedirectToVoiceMail = redirect; }
    bool GetNoAnswerRedirectToVoiceMail() const { return noAnswerRedirectToVoiceMail; }
    void SetNoAnswerRedirectToVoiceMail(bool redirect) { noAnswerRedirectToVoiceMail = redirect; }
    bool GetMailServerSelection() const { return mailServerConfigured; }
    void SetMailServerSelection(bool configured) { mailServerConfigured = configured; }

    // Settings back to their defaults, state 'H'; availability and mailServerConfigured stay.
    void Reset();
    // Compares the settings, texts ignoring letter case; not the letters nor mailServerConfigured.
    bool IsEqual(const CServiceVMConfig &other) const;

private:
    bool unifiedMessaging = false;
    bool usePhoneMessageWaitingIndicator = false;
    bool deliverToEmailOnly = false;
    std::string voiceMessageDeliveryEmailAddress;
    bool sendVoiceMessageNotifyEmail = false;
    std::string voiceMessageNotifyEmailAddress;
    bool sendCarbonCopyVoiceMessage = false;
    std::string voiceMessageCarbonCopyEmailAddress;
    bool transferOnZeroToPhoneNumber = false;
    std::string transferPhoneNumber;
    bool alwaysRedirectToVoiceMail = false;
    bool busyRedirectToVoiceMail = false;
    bool noAnswerRedirectToVoiceMail = false;
    bool mailServerConfigured = false;
};
