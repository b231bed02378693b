/*
 * Reads the richer login answer into fields and passes the two group-level ids on to process-wide
 * state. Every element is optional to the parse, which returns true whatever it finds.
 */
#include "dataprotocol/ZRILoginResponse14sp4.h"

#include "connection/KTPFieldText.h"
#include "dataprotocol/ZRIProtocolValues.h"

#include <cstdlib>

CZRILoginResponse14sp4::CZRILoginResponse14sp4()
{
    SetMessageType(0);
    SetMessageName("LoginResponse14sp4");
}

bool CZRILoginResponse14sp4::ParseXML()
{
    FindElement("loginType", &m_loginType, nullptr, nullptr, nullptr);
    FindElement("locale", &m_locale, nullptr, nullptr, nullptr);
    FindElement("encoding", &m_encoding, nullptr, nullptr, nullptr);
    // The process-wide id is replaced only when the element is found; otherwise the earlier value
    // stays.
    if (FindElement("groupId", &m_groupId, nullptr, nullptr, nullptr))
        ::SetGroupId(m_groupId);
    if (FindElement("serviceProviderId", &m_serviceProviderId, nullptr, nullptr, nullptr))
        ::SetServiceProviderId(m_serviceProviderId);
    std::string text;
    // "TRUE" counts as true, but "1" or "yes" as false.
    if (FindElement("isEnterprise", &text, nullptr, nullptr, nullptr))
        m_isEnterprise = LowerCaseAscii(text) == "true";
    if (FindElement("passwordExpiresDays", &text, nullptr, nullptr, nullptr))
        m_passwordExpiresDays = std::atoi(text.c_str());
    FindElement("userDomain", &m_userDomain, nullptr, nullptr, nullptr);
    return true;
}
