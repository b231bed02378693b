#pragma once
// Owns the credentials model and forwards the application controller's changes to it.

#include "control/CredentialsModel.h"

#include <string>

class CCredentialsController {
public:
    void SetUserName(const std::string &value, bool notify);
    void SetPassword(const std::string &value, bool notify);
    void SetExtraCredential(const std::string &value, bool notify);
    // The application identity.
    void SetAuxiliaryCredential(const std::string &value, bool notify);

    // A null observer is ignored.
    void AttachObserver(IObserver *observer);
    void DetachObserver(IObserver *observer);

private:
    CCredentialsModel m_model;
};
