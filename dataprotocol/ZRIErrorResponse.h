#pragma once
// "c:ErrorResponse" that ends a ZRI login ("[Error 5202] Account is disabled."): its severity,
// summary and English summary. Received under the name "ErrorResponse"; dispatched to the
// session controller.

#include "connection/ZRIXMLMessage.h"

class CZRIErrorResponse : public CZRIXMLMessage {
public:
    CZRIErrorResponse();

    // Reads the command's `type` and both summaries; logs the English summary as a warning
    // unless the summary is about an invalid password.
    bool ParseXML() override;
    // 0 error, 1 warning, 2 info, -1 none of these.
    int GetSeverity() const { return m_severity; }
    std::string GetSummary() const { return m_summary; }
    std::string GetSummaryEnglish() const { return m_summaryEnglish; }

private:
    int m_severity = -1;
    std::string m_summary;
    std::string m_summaryEnglish;
};
