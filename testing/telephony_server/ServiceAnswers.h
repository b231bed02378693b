#pragma once
// The account's service settings on the simulated server: it answers a services query (a ZRI
// document of Get commands) with one document that holds one answer command per Get command, in
// the order asked. Each service answers with its settings (defaults below, or what the test set),
// a service made to fail answers with an error command echoing its request, and a request the
// server does not know gets an error command too. Safe to change from the test's thread while
// the server answers.

#include "testing/telephony_server/DirectoryAnswers.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class XmlDocument;

namespace testing_telephony {

class TelephonyScenario;

class ServiceAnswers {
public:
    // The elements of the answer to a Get request (as written inside its command), in place of
    // the default settings.
    void SetServiceAnswer(const std::string &request, const std::string &content);
    // From now on the Get request is answered by an error command with this summary.
    void FailService(const std::string &request, const std::string &summaryEnglish);

    // The answer to a document whose first command (of type `type`) is a service Get; nothing
    // for any other document.
    std::vector<std::string> Answer(const TelephonyScenario &scenario, const XmlDocument &document,
                                    const std::string &type) const;

    // The answer type of a Get request; "" when the request is not a service Get.
    static std::string ResponseType(const std::string &request);

    // Settings with lists, as SetServiceAnswer takes them. Simultaneous ring: the flags and the
    // ring list (number, answer confirmation required), for "UserSimultaneousRingPersonalGetRequest14sp4".
    static std::string SimRingContent(bool active, bool ringForAll,
                                      const std::vector<std::pair<std::string, bool>> &numbers);
    // Anywhere: the alert flag and the numbers of the locations (their details are the directory
    // data's), for "UserCalVoraAnywhereGetRequest".
    static std::string AnywhereContent(bool alertAll, const std::vector<SAnywhereLocationData> &locations);

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_contents; // by request, guarded by m_lock
    std::map<std::string, std::string> m_failures; // summary by request, guarded by m_lock
};

} // namespace testing_telephony
