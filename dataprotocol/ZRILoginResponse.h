#pragma once
// "LoginResponse": a "14.0" server accepts the login; its locale becomes the session's language.
// Received; dispatched to the session controller.

#include "connection/ZRIXMLMessage.h"

class CZRILoginResponse : public CZRIXMLMessage {
public:
    CZRILoginResponse();

    bool ParseXML() override;
    std::string GetLocale() const { return m_locale; }

private:
    std::string m_locale;
};
