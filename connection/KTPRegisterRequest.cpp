/*
 * Builds the registration document and derives the two values it can carry, the password digest
 * and the session key. SetSecurePassword has to run before BuildXML, which writes whatever digest
 * is stored, even an empty one.
 */
#include "connection/KTPRegisterRequest.h"

#include "core/SecurityManager.h"

#include <openssl/rand.h>

CKTPRegisterRequest::CKTPRegisterRequest() { SetUserType("CallClient"); }

bool CKTPRegisterRequest::BuildXML()
{
    CreateCommandHeaders();
    XmlNode user = AddUserHeader();
    AddChildElement(user, "id", GetId(), "", "");
    AddChildElement(user, "securePassword", m_securePassword, "", "");
    AddChildElement(user, "applicationId", GetApplicationId(), "", "");
    if (!m_sessionKey.empty())
        AddChildElement(m_commandData, "sessionKey", "", "key", m_sessionKey);
    ReleaseDocument();
    return true;
}

void CKTPRegisterRequest::SetSecurePassword(const std::string &password, const std::string &nonce)
{
    m_securePassword = CSecurityManager::GetMD5Hex(nonce + ":" + CSecurityManager::GetSHA1Hex(password));
}

std::string MakeSessionKey()
{
    unsigned char bytes[4] = {};
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return "";
    // Masking the first byte with 0x7F clears the top bit and keeps the value below 2^31: bytes FF
    // 00 01 02 give 0x7F000102, sent as "2130706690".
    const unsigned long value = (static_cast<unsigned long>(bytes[0] & 0x7F) << 24) |
                                (static_cast<unsigned long>(bytes[1]) << 16) |
                                (static_cast<unsigned long>(bytes[2]) << 8) | bytes[3];
    return std::to_string(value);
}
