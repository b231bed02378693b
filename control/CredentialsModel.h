#pragma once
// The account credentials that the session, call, service and contact controllers observe:
// user id, password, a third text the system never sets, and the application identity that
// the call-control protocol carries. Observers receive CCredentialsModelUpdated on the
// thread of the setter.

#include "core/Subject.h"

#include <string>

class CCredentialsModel : public CSubject {
public:
    static constexpr int kSubjectId = 10;

    CCredentialsModel();

    // Each setter stores the text and, when notify is set, notifies, even when the value is
    // unchanged.
    void SetUserId(const std::string &value, bool notify);
    void SetPassword(const std::string &value, bool notify);
    void SetExtraCredential(const std::string &value, bool notify);
    void SetApplicationId(const std::string &value, bool notify);

    // Sends the four current texts to the observers.
    void NotifyObservers();

private:
    void Store(std::string &field, const std::string &value, bool notify);

    std::string m_userId;
    std::string m_password;
    std::string m_extraCredential;
    std::string m_applicationId;
};
