#pragma once
// "registerAuthentication": the first message of the KTP registration, carrying the client's id
// and application id. The session controller fills it itself (no version, no user uid), so its
// constructor chooses the plain build variant.
//   <user userType="CallClient"><id>…</id><applicationId>…</applicationId></user>

#include "connection/KTPXMLMessage.h"

class CKTPRegisterAuthentication : public CKTPXMLMessage {
public:
    CKTPRegisterAuthentication();

    std::string GetCommandName() const override { return "registerAuthentication"; }
    bool BuildXML() override;
};
