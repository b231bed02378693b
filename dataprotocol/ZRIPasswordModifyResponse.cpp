#include "dataprotocol/ZRIPasswordModifyResponse.h"

#include "dataprotocol/ZRICommandFrame.h"

#include <cstdlib>

CZRIPasswordModifyResponse::CZRIPasswordModifyResponse()
{
    SetMessageType(0);
    SetMessageName("PasswordModifyResponse");
}

bool CZRIPasswordModifyResponse::ParseXML()
{
    try {
        std::string type;
        if (!FindElement("command", nullptr, "xsi:type", &type, nullptr) || type.empty())
            return true;
        if (type == "c:SuccessResponse")
            m_errorCode = 0;
        else if (type == "c:ErrorResponse")
            ReadError();
    } catch (...) {
        ShowParseException("Exception Caught in CZRIPasswordModifyResponse");
    }
    return true;
}

// The summary is "[Error " digits "]" and the text. A summary of any other form keeps the error
// code -1 (a failure without a number: never 0, which would read as success) and becomes the
// error text whole.
void CZRIPasswordModifyResponse::ReadError()
{
    std::string summary;
    if (!SelectNode(m_document, "//command//summaryEnglish", &summary, nullptr, nullptr, nullptr))
        return;
    const std::string opening = "[Error ";
    const std::size_t close = summary.find(']');
    const bool numbered = summary.starts_with(opening) && close != std::string::npos &&
                          close > opening.size() &&
                          summary.find_first_not_of("0123456789", opening.size()) == close;
    if (!numbered) {
        m_errorText = summary;
        return;
    }
    m_errorCode = std::atoi(summary.substr(opening.size(), close - opening.size()).c_str());
    m_errorText = summary.substr(close + 1);
}
