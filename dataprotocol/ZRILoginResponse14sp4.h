#pragma once
// "LoginResponse14sp4": a server of any other version accepts the login. Besides the locale it
// carries the user's group id and service provider id, which become the process-wide values
// (ZRIProtocolValues.h). Received; dispatched to the session controller.

#include "connection/ZRIXMLMessage.h"

class CZRILoginResponse14sp4 : public CZRIXMLMessage {
public:
    CZRILoginResponse14sp4();

    bool ParseXML() override;
    std::string GetLocale() const { return m_locale; }
    std::string GetLoginType() const { return m_loginType; }
    std::string GetEncoding() const { return m_encoding; }
    std::string GetGroupId() const { return m_groupId; }
    std::string GetServiceProviderId() const { return m_serviceProviderId; }
    bool IsEnterprise() const { return m_isEnterprise; }
    // 15 when the answer has no `passwordExpiresDays`, 0 when its text is not a number.
    int GetPasswordExpiresDays() const { return m_passwordExpiresDays; }
    std::string GetUserDomain() const { return m_userDomain; }

private:
    std::string m_locale;
    std::string m_loginType;
    std::string m_encoding;
    std::string m_groupId;
    std::string m_serviceProviderId;
    bool m_isEnterprise = false;
    int m_passwordExpiresDays = 15;
    std::string m_userDomain;
};
