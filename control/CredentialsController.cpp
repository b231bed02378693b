/*
 * Hands each credential change straight to the credentials model, which stores the text and, if
 * asked, tells its observers before the setter returns. Nothing is checked here except the
 * observer pointer.
 */
#include "control/CredentialsController.h"

void CCredentialsController::SetUserName(const std::string &value, bool notify)
{
    m_model.SetUserId(value, notify);
}

void CCredentialsController::SetPassword(const std::string &value, bool notify)
{
    m_model.SetPassword(value, notify);
}

void CCredentialsController::SetExtraCredential(const std::string &value, bool notify)
{
    m_model.SetExtraCredential(value, notify);
}

void CCredentialsController::SetAuxiliaryCredential(const std::string &value, bool notify)
{
    // The auxiliary credential is the model's application id.
    m_model.SetApplicationId(value, notify);
}

void CCredentialsController::AttachObserver(IObserver *observer)
{
    if (observer != nullptr)
        m_model.Attach(observer);
}

void CCredentialsController::DetachObserver(IObserver *observer)
{
    if (observer != nullptr)
        m_model.Detach(observer);
}
