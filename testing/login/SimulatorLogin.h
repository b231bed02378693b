#pragma once
// The client's side of a KTP registration and a ZRI login over the socket manager, with requests
// filled by the real KTP and ZRI managers, as tests against the telephony server simulator run
// them. A small response handler of the session category collects the answers.

#include "connection/ResponseHandler.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

class CKTPManager;
class CSocketManager;
class CZRIManager;

namespace testing_login {

// What the session controller would read of one answer, copied before the reader deletes it.
struct SAnswer {
    std::string name;    // the message name; "" when none arrived in time
    std::string version; // the document's version
    std::string nonce;
    bool registered = false;
    std::string locale;
    int passwordExpiresDays = -1;
};

class CAnswerCollector : public IResponseHandler {
public:
    bool ProcessResponse(CGenericMessage *message) override;
    // The next answer in arrival order; an empty one when none comes in time.
    SAnswer Next();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<SAnswer> m_answers;
};

// The managers and the collector (registered for the session category) of one login.
struct SLoginParts {
    CSocketManager &socket;
    CKTPManager &ktp;
    CZRIManager &zri;
    CAnswerCollector &answers;
};

inline constexpr const char *kApplicationId = "QX";

// registerAuthentication, then registerRequest with the password's digest; the answer.
SAnswer Register(SLoginParts parts, const std::string &user, const std::string &password);
// AuthenticationRequest, then the login request with the password signed with the nonce; the
// server version is handed to both managers. False when a step could not be sent or the
// challenge did not come. The login's answer is left to the caller.
bool Login(SLoginParts parts, const std::string &user, const std::string &password);

} // namespace testing_login
