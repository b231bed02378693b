/*
 * Keeps the state of the user's line and tells observers about it. The setters only store, so a
 * writer sets every value first and then calls NotifyProfile once; UpdateIndications decides by
 * itself whether there is something to send.
 */
#include "control/TelephonyModel.h"

#include "core/TelephonyModelUpdated.h"

CTelephonyModel::CTelephonyModel() : CSubject(kSubjectId) {}

void CTelephonyModel::SetUserProfile(const SUserProfile &profile)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_profile = profile;
}

SUserProfile CTelephonyModel::GetUserProfile() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The returned copy is made before the guard is released, so a concurrent SetUserProfile
    // cannot change it half-way.
    return m_profile;
}

void CTelephonyModel::SetVoicePortalExtension(const std::string &extension)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_voicePortalExtension = extension;
}

std::string CTelephonyModel::GetVoicePortalExtension() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_voicePortalExtension;
}

void CTelephonyModel::NotifyProfile()
{
    // The event lives on this stack frame, so its address is valid only until Notify returns.
    CTelephonyModelUpdated event;
    event.SetUpdateType(CTelephonyModelUpdated::kProfile);
    event.SetVoiceMessagingEnabled(m_voiceMessagingEnabled);
    event.SetCallLogsAvailable(m_callLogsAvailable);
    event.SetThreeWayCallEnabled(m_threeWayCallEnabled);
    event.SetNWayCallEnabled(m_nWayCallEnabled);
    event.SetHasVoiceMessages(m_hasVoiceMessages);
    Notify(&event);
}

void CTelephonyModel::UpdateIndications(bool callForwardingAlways, bool expressProfile, bool doNotDisturb,
                                        bool remoteOffice, bool simultaneousRing, bool hasVoiceMessages)
{
    CTelephonyModelUpdated event;
    // While one of these five is set, the exchange below is not reached. With false stored,
    // doNotDisturb and hasVoiceMessages both true send type 1 only; a later call with just
    // hasVoiceMessages true sends type 2, and repeating it sends nothing.
    if (callForwardingAlways || expressProfile || doNotDisturb || remoteOffice || simultaneousRing) {
        event.SetUpdateType(CTelephonyModelUpdated::kIndications);
        event.SetServiceIndications(callForwardingAlways, expressProfile, doNotDisturb, remoteOffice,
                                    simultaneousRing);
    } else if (m_hasVoiceMessages.exchange(hasVoiceMessages) != hasVoiceMessages) {
        event.SetUpdateType(CTelephonyModelUpdated::kMessageWaiting);
        event.SetHasVoiceMessages(hasVoiceMessages);
    } else {
        return;
    }
    Notify(&event);
}

void CTelephonyModel::Reset()
{
    // The flags are atomic and need no lock; it is taken for the two members after them. Nobody is
    // notified here.
    m_voiceMessagingEnabled = false;
    m_callLogsAvailable = false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_voicePortalExtension.clear();
    m_profile = SUserProfile();
}
