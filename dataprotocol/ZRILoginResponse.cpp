/*
 * Takes the user id and locale from the login answer, keeping the earlier value where an element
 * is not found.
 */
#include "dataprotocol/ZRILoginResponse.h"

CZRILoginResponse::CZRILoginResponse()
{
    SetMessageType(0);
    SetMessageName("LoginResponse");
}

bool CZRILoginResponse::ParseXML()
{
    std::string text;
    if (FindElement("userId", &text, nullptr, nullptr, nullptr))
        SetUserId(text);
    FindElement("locale", &m_locale, nullptr, nullptr, nullptr);
    return true;
}
