#pragma once
// The simulator's answers to a service settings change: a document whose first command is a
// service Modify request (or one of the simultaneous ring and Anywhere list requests) is
// answered by one document with one command per command received, in order: a
// "c:SuccessResponse" echoing it, or a "c:ErrorResponse" for a request made to fail. An error
// answer to the whole document is TelephonyScenario::FailNext of its first command's type.

#include <map>
#include <mutex>
#include <optional>
#include <string>

class XmlDocument;

namespace testing_telephony {

class ServiceModifyAnswers {
public:
    // The next command of this request name fails with the summary.
    void FailService(const std::string &request, const std::string &summaryEnglish);

    // The answer's commands for a change document; nothing when the document is no change.
    std::optional<std::string> Answer(const XmlDocument &document);

    // Whether the request name belongs to a service settings change.
    static bool IsModifyRequest(const std::string &request);

private:
    std::mutex m_lock;
    std::map<std::string, std::string> m_failures; // guarded by m_lock
};

} // namespace testing_telephony
