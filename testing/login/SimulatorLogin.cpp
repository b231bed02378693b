/*
 * Plays the client through a KTP registration and a ZRI login, each an authentication request, a
 * challenge with a nonce, and a second request built from that nonce. Requests leave through the
 * socket manager, and answers come back through the collector's queue, where Next waits for them.
 * Because answers are matched by arrival order alone, an unread answer from an earlier step would
 * be taken for the next one.
 */
#include "testing/login/SimulatorLogin.h"
#include "testing/support/Deadline.h"

#include "connection/KTPManager.h"
#include "connection/KTPRegisterAuthentication.h"
#include "connection/KTPRegisterRequest.h"
#include "connection/KTPRegisterResponse.h"
#include "connection/KTPResponseAuthentication.h"
#include "connection/SocketManager.h"
#include "dataprotocol/ZRIAuthenticationRequest.h"
#include "dataprotocol/ZRIAuthenticationResponse.h"
#include "dataprotocol/ZRILoginRequest.h"
#include "dataprotocol/ZRILoginResponse14sp4.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIUserGetLoginInfoResponse.h"
#include "testing/loopback/LoopbackServer.h"

namespace testing_login {

// Copies what the tests need into a value, since the message does not outlive the call. Fields
// that a message type lacks keep their defaults. The lock covers only the queue, not the copying.
bool CAnswerCollector::ProcessResponse(CGenericMessage *message)
{
    SAnswer answer;
    answer.name = message->GetCommandName();
    answer.version = message->GetVersion();
    if (auto *challenge = dynamic_cast<CKTPResponseAuthentication *>(message))
        answer.nonce = challenge->GetNonce();
    if (auto *challenge = dynamic_cast<CZRIAuthenticationResponse *>(message))
        answer.nonce = challenge->GetNonce();
    if (auto *registration = dynamic_cast<CKTPRegisterResponse *>(message))
        answer.registered = registration->IsSuccess();
    if (auto *login = dynamic_cast<CZRILoginResponse14sp4 *>(message))
        answer.locale = login->GetLocale();
    if (auto *info = dynamic_cast<CZRIUserGetLoginInfoResponse *>(message))
        answer.passwordExpiresDays = info->GetPasswordExpiresDays();
    std::lock_guard lock(m_lock);
    m_answers.push_back(answer);
    m_changed.notify_all();
    return true;
}

SAnswer CAnswerCollector::Next()
{
    std::unique_lock lock(m_lock);
    // The predicate also covers an answer that arrived before this call, and it guards against
    // spurious wakeups.
    if (!m_changed.wait_for(lock, testing_support::Prompt(), [this] { return !m_answers.empty(); }))
        return {};
    SAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

SAnswer Register(SLoginParts parts, const std::string &user, const std::string &password)
{
    CKTPRegisterAuthentication authentication;
    authentication.SetId(user);
    authentication.SetApplicationId(kApplicationId);
    if (!parts.socket.Send(&authentication))
        return {};
    const SAnswer challenge = parts.answers.Next();
    // Anything but the challenge ends the exchange and is handed back, so the caller sees its
    // name; after a timeout that name is empty.
    if (challenge.name != "responseAuthentication")
        return challenge;
    // The version is set before the manager fills the next request.
    parts.ktp.SetServerVersion(challenge.version);

    CKTPRegisterRequest request;
    if (!parts.ktp.FillRegisterRequest(&request, user, password, challenge.nonce, kApplicationId, "1") ||
        !parts.socket.Send(&request))
        return {};
    // Returned whatever its type; `registered` is true only for a successful register response.
    return parts.answers.Next();
}

bool Login(SLoginParts parts, const std::string &user, const std::string &password)
{
    // The session id is set before the manager prepares the first request.
    parts.zri.SetSessionId("127,0,0,1,7");
    CZRIAuthenticationRequest authentication;
    if (!parts.zri.PrepareAuthenticationRequest(authentication, user) || !parts.socket.Send(&authentication))
        return false;
    const SAnswer challenge = parts.answers.Next();
    if (challenge.name != "AuthenticationResponse")
        return false;
    parts.zri.SetServerVersion(challenge.version, false);
    parts.socket.SetServerVersion(challenge.version);

    CZRILoginRequest login;
    // True means only that the login was sent, not accepted; the caller reads the outcome with
    // Next().
    return parts.zri.PrepareLoginRequest(login, user, password, challenge.nonce) && parts.socket.Send(&login);
}

} // namespace testing_login
