#pragma once
// The answer to PasswordModifyRequest: "c:SuccessResponse" (error code 0) or "c:ErrorResponse",
// whose English summary "[Error N] text" gives the error code N and the error text " text".
// Received; dispatched to the session controller.

#include "connection/ZRIXMLMessage.h"

class CZRIPasswordModifyResponse : public CZRIXMLMessage {
public:
    CZRIPasswordModifyResponse();

    // A failure is shown in a message box and the message is still handed on.
    bool ParseXML() override;
    // 0 success; the server's error number; -1 when the answer gave none.
    int GetErrorCode() const { return m_errorCode; }
    std::string GetErrorText() const { return m_errorText; }

private:
    void ReadError();

    int m_errorCode = -1;
    std::string m_errorText;
};
