/*
 * Reads the days until the password expires, keeps them as text and converts them on request.
 */
#include "dataprotocol/ZRIUserGetLoginInfoResponse.h"

#include "dataprotocol/ZRICommandFrame.h"

#include <cstdlib>

CZRIUserGetLoginInfoResponse::CZRIUserGetLoginInfoResponse()
{
    SetMessageType(0);
    SetMessageName("UserGetLoginInfoResponse");
}

bool CZRIUserGetLoginInfoResponse::ParseXML()
{
    try {
        if (!FindElement("passwordExpiresDays", &m_passwordExpiresDays, nullptr, nullptr, nullptr))
            m_passwordExpiryMissing = true;
    } catch (...) {
        ShowParseException("Exception Caught in CZRIUserGetLoginInfoResponse");
    }
    return true;
}

int CZRIUserGetLoginInfoResponse::GetPasswordExpiresDays() const
{
    // A result of 0 is ambiguous, as an absent element gives it too; IsPasswordExpiresDaysMissing
    // tells the two apart.
    return std::atoi(m_passwordExpiresDays.c_str());
}
