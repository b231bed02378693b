/*
 * Pulls the severity and both summaries out of an error answer and keeps them for the getters.
 */
#include "dataprotocol/ZRIErrorResponse.h"

#include "connection/KTPFieldText.h"
#include "core/Logger.h"

CZRIErrorResponse::CZRIErrorResponse()
{
    SetMessageType(0);
    SetMessageName("ErrorResponse");
}

bool CZRIErrorResponse::ParseXML()
{
    std::string type;
    FindElement("command", nullptr, "type", &type, nullptr);
    const std::string severities[] = {"error", "warning", "info"};
    // The index of the matching word is the severity: "Warning" is lowered to "warning" and gives
    // 1, while a text that matches none leaves m_severity unchanged.
    for (int severity = 0; severity < 3; ++severity) {
        if (LowerCaseAscii(type) == severities[severity])
            m_severity = severity;
    }
    FindElement("summary", &m_summary, nullptr, nullptr, nullptr);
    FindElement("summaryEnglish", &m_summaryEnglish, nullptr, nullptr, nullptr);
    if (m_summary.find("Invalid password") != std::string::npos)
        SetMessageType(0);
    else
        LogEntry(LOG_WARNING, "CZRIErrorResponse", "ParseXML", m_summaryEnglish);
    return true;
}
