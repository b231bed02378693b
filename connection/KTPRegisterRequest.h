#pragma once
// "registerRequest": the client's registration, answering responseAuthentication's nonce with a
// password digest. Filled by the KTP manager.
//   <user userType="CallClient" [userUid]><id>…</id><securePassword>…</securePassword>
//   <applicationId>…</applicationId></user><sessionKey key="…"/>   (sessionKey only when set)

#include "connection/KTPXMLMessage.h"

class CKTPRegisterRequest : public CKTPXMLMessage {
public:
    CKTPRegisterRequest();

    std::string GetCommandName() const override { return "registerRequest"; }
    bool BuildXML() override;

    // The secure password: lower-case hex MD5 of nonce + ":" + lower-case hex SHA-1 of the
    // password (the digest the ZRI login signs with too).
    void SetSecurePassword(const std::string &password, const std::string &nonce);
    void SetSessionKey(std::string key) { m_sessionKey = std::move(key); }

private:
    std::string m_securePassword;
    std::string m_sessionKey;
};

// A fresh session key for one registration: the decimal text of a random number in 0..2^31-1
// drawn from the cryptographic random source. "" when the source fails; the caller must not
// register with it then.
std::string MakeSessionKey();
