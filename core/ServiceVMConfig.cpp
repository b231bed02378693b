/*
 * Restores and compares the voice mail settings. A reset keeps what is known about the mail server
 * and the availability letter, and a comparison covers the on/off flag and the delivery,
 * notification, copy, transfer and redirect settings.
 */
#include "core/ServiceVMConfig.h"

void CServiceVMConfig::Reset()
{
    // The assignment below replaces the whole record with a fresh one, so both values must be read
    // before it and written back after it.
    const bool keptMailServer = mailServerConfigured;
    const char keptAvailability = GetAvailability();
    *this = CServiceVMConfig();
    ResetBase('H');
    mailServerConfigured = keptMailServer;
    SetAvailability(keptAvailability);
}

bool CServiceVMConfig::IsEqual(const CServiceVMConfig &other) const
{
    // Addresses and the transfer number ignore letter case and count even when their own flag is
    // off. mailServerConfigured is not compared, so a change in it alone leaves two records equal.
    return IsActive() == other.IsActive() && unifiedMessaging == other.unifiedMessaging &&
           usePhoneMessageWaitingIndicator == other.usePhoneMessageWaitingIndicator &&
           deliverToEmailOnly == other.deliverToEmailOnly &&
           TextEqualsNoCase(voiceMessageDeliveryEmailAddress, other.voiceMessageDeliveryEmailAddress) &&
           sendVoiceMessageNotifyEmail == other.sendVoiceMessageNotifyEmail &&
           TextEqualsNoCase(voiceMessageNotifyEmailAddress, other.voiceMessageNotifyEmailAddress) &&
           sendCarbonCopyVoiceMessage == other.sendCarbonCopyVoiceMessage &&
           TextEqualsNoCase(voiceMessageCarbonCopyEmailAddress, other.voiceMessageCarbonCopyEmailAddress) &&
           transferOnZeroToPhoneNumber == other.transferOnZeroToPhoneNumber &&
           TextEqualsNoCase(transferPhoneNumber, other.transferPhoneNumber) &&
           alwaysRedirectToVoiceMail == other.alwaysRedirectToVoiceMail &&
           busyRedirectToVoiceMail == other.busyRedirectToVoiceMail &&
           noAnswerRedirectToVoiceMail == other.noAnswerRedirectToVoiceMail;
}
