/*
 * Holds four credential texts and gives observers all of them at once, whichever one changed. The
 * setters share Store, which writes the field and then notifies on request.
 */
#include "control/CredentialsModel.h"

#include "core/CredentialsModelUpdated.h"

CCredentialsModel::CCredentialsModel() : CSubject(kSubjectId) {}

void CCredentialsModel::SetUserId(const std::string &value, bool notify) { Store(m_userId, value, notify); }

void CCredentialsModel::SetPassword(const std::string &value, bool notify)
{
    Store(m_password, value, notify);
}

void CCredentialsModel::SetExtraCredential(const std::string &value, bool notify)
{
    Store(m_extraCredential, value, notify);
}

void CCredentialsModel::SetApplicationId(const std::string &value, bool notify)
{
    Store(m_applicationId, value, notify);
}

void CCredentialsModel::NotifyObservers()
{
    // A local object: its address is good only until Notify returns.
    CCredentialsModelUpdated event;
    event.SetUserId(m_userId);
    event.SetPassword(m_password);
    event.SetExtraCredential(m_extraCredential);
    event.SetApplicationId(m_applicationId);
    Notify(&event);
}

void CCredentialsModel::Store(std::string &field, const std::string &value, bool notify)
{
    // Assigned before notifying, so the event already carries the new text.
    field = value;
    if (notify)
        NotifyObservers();
}
