#pragma once
// "PasswordModifyRequest": the account password change of the change-password page.
//   <command xsi:type="PasswordModifyRequest" echo="PasswordModifyRequest" xmlns:xsi="…">
//   <userId>…</userId><oldPassword>…</oldPassword><newPassword>…</newPassword></command>
// With an empty user id the command is written empty, without attributes. The traffic log masks
// both password elements.

#include "connection/ZRIXMLMessage.h"

class CZRIPasswordModifyRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &sessionId,
                         const std::string &oldPassword, const std::string &newPassword);

private:
    std::string m_oldPassword;
    std::string m_newPassword;
};
