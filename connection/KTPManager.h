#pragma once
// Fills every outgoing KTP message but registerAuthentication with what all KTP messages of a
// connection share: the server version (the document's `version` attribute), the build variant
// chosen for it, and the user uid the server gave this client at registration (the `userUid` of
// `user`, absent until then). Each fill takes the message and the values that belong to it alone;
// the manager does not own the messages.
//
// Call SetServerVersion before the first fill of a connection and SetUserUid after an accepted
// registration. No lock: the version and uid are written only during login.

#include "connection/KTPXMLMessage.h"

#include <string>
#include <vector>

class CKTPAcknowledgementMessage;
class CKTPCallAction;
class CKTPRegisterRequest;
class CKTPServerStatusRequest;
class CKTPUnRegisterMessage;

class CKTPManager {
public:
    CKTPManager();

    // Each returns false, with the message possibly half filled, for a null message or when a
    // step fails; the caller then does not send it.

    // The id, the secure password made from password and nonce, the application id and the
    // session key (no `sessionKey` element when it is empty).
    virtual bool FillRegisterRequest(CKTPRegisterRequest *message, const std::string &id,
                                     const std::string &password, const std::string &nonce,
                                     const std::string &applicationId, const std::string &sessionKey);
    // The id, the application id and the name of the acknowledged message.
    virtual bool FillAcknowledgement(CKTPAcknowledgementMessage *message, const std::string &id,
                                     const std::string &applicationId, const std::string &messageName);
    virtual bool FillUnRegister(CKTPUnRegisterMessage *message, const std::string &applicationId);
    virtual bool FillServerStatusRequest(CKTPServerStatusRequest *message);
    // The action type, the application id, the number when it is not empty, and the call ids
    // appended in order.
    virtual bool FillCallAction(CKTPCallAction *message, const std::string &action,
                                const std::string &applicationId, const std::string &number,
                                const std::vector<std::string> &callIds);
    // FillCallAction with the ids that are not null, first before second.
    virtual bool FillCallActionWithNumbers(CKTPCallAction *message, const std::string &action,
                                           const std::string &applicationId, const std::string &number,
                                           const char *firstCallId, const char *secondCallId);
    virtual ~CKTPManager() = default;

    // Stores the version and chooses the build variant: BuildXML11_0 for exactly "11.0",
    // BuildXML11_1 for exactly "11.1", BuildXML12 for a major number of 12 or more, else BuildXML
    // (also before the first call).
    void SetServerVersion(const std::string &version);
    void SetUserUid(const std::string &uid) { m_userUid = uid; }

private:
    // The version, build variant and user uid of every filled message.
    void CommonFill(CKTPXMLMessage &message) const;

    std::string m_serverVersion;
    CXMLMessage::BuildVariant m_buildVariant;
    std::string m_userUid;
};
