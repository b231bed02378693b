/*
 * Fills outgoing messages with their own values and with the state shared by the connection. Each
 * fill checks for a null message, then runs its setters inside Guarded, so that an exception
 * becomes a log entry and a false result. CommonFill adds the version, build variant and user uid
 * as they stand at that moment, so a later change does not reach messages already filled.
 */
#include "connection/KTPManager.h"

#include "connection/GuardedCall.h"
#include "connection/KTPAcknowledgementMessage.h"
#include "connection/KTPCallAction.h"
#include "connection/KTPRegisterRequest.h"
#include "connection/KTPServerStatusRequest.h"
#include "connection/KTPUnRegisterMessage.h"

namespace {

// Binds the class name for the log, so that each fill names only its method.
template <typename Steps> bool Guarded(const char *method, Steps steps)
{
    return GuardedCall("CKTPManager", method, steps);
}

} // namespace

// The variant for an empty version is chosen here, so a fill that precedes SetServerVersion still
// has a defined one to copy.
CKTPManager::CKTPManager() : m_buildVariant(CXMLMessage::BuildVariantForVersion("")) {}

// Version and variant change together, which keeps the version written in a document in step with
// the layout used to build it.
void CKTPManager::SetServerVersion(const std::string &version)
{
    m_serverVersion = version;
    m_buildVariant = CXMLMessage::BuildVariantForVersion(version);
}

void CKTPManager::CommonFill(CKTPXMLMessage &message) const
{
    message.SetVersion(m_serverVersion);
    message.SetBuildVariant(m_buildVariant);
    message.SetUserUid(m_userUid);
}

bool CKTPManager::FillRegisterRequest(CKTPRegisterRequest *message, const std::string &id,
                                      const std::string &password, const std::string &nonce,
                                      const std::string &applicationId, const std::string &sessionKey)
{
    // The null test comes first and short-circuits, so the steps may dereference the message
    // freely. They run before this function returns, which is why capturing the arguments by
    // reference is enough.
    return message != nullptr && Guarded("FillRegisterRequest", [&] {
               message->SetId(id);
               message->SetSecurePassword(password, nonce);
               message->SetApplicationId(applicationId);
               message->SetSessionKey(sessionKey);
               CommonFill(*message);
           });
}

bool CKTPManager::FillAcknowledgement(CKTPAcknowledgementMessage *message, const std::string &id,
                                      const std::string &applicationId, const std::string &messageName)
{
    return message != nullptr && Guarded("FillAcknowledgement", [&] {
               message->SetId(id);
               message->SetAcknowledgedMessage(messageName);
               message->SetApplicationId(applicationId);
               CommonFill(*message);
           });
}

bool CKTPManager::FillUnRegister(CKTPUnRegisterMessage *message, const std::string &applicationId)
{
    return message != nullptr && Guarded("FillUnRegister", [&] {
               message->SetApplicationId(applicationId);
               CommonFill(*message);
           });
}

bool CKTPManager::FillServerStatusRequest(CKTPServerStatusRequest *message)
{
    return message != nullptr && Guarded("FillServerStatusRequest", [&] { CommonFill(*message); });
}

bool CKTPManager::FillCallAction(CKTPCallAction *message, const std::string &action,
                                 const std::string &applicationId, const std::string &number,
                                 const std::vector<std::string> &callIds)
{
    return message != nullptr && Guarded("FillCallAction", [&] {
               message->SetAction(action);
               CommonFill(*message);
               message->SetApplicationId(applicationId);
               // A skipped number leaves the message's own number as it was; in a new message that
               // is empty, and CKTPCallAction::BuildXML then writes no "Number" parameter.
               if (!number.empty())
                   message->SetNumber(number);
               message->AddCallIds(callIds);
           });
}

bool CKTPManager::FillCallActionWithNumbers(CKTPCallAction *message, const std::string &action,
                                            const std::string &applicationId, const std::string &number,
                                            const char *firstCallId, const char *secondCallId)
{
    std::vector<std::string> callIds;
    // Copying the ids can throw too, and this happens outside the guard of FillCallAction, so it
    // needs one of its own.
    if (!Guarded("FillCallActionWithNumbers", [&] {
            for (const char *callId : {firstCallId, secondCallId}) {
                // Null means no id, while an empty string counts as one: null and "7" give a list
                // with "7" alone, "" and "7" give two entries.
                if (callId != nullptr)
                    callIds.emplace_back(callId);
            }
        }))
        return false;
    // A null message is caught only here, by the check in FillCallAction.
    return FillCallAction(message, action, applicationId, number, callIds);
}
