#pragma once
// A directory whose data come from the telephony server in data protocol answers.

#include "directories/QXContactDirectory.h"

class CContactController;
class CGenericMessage;
class IQXServerMsgSender;

class IQXServerHostedDirectory : public IQXContactDirectory {
public:
    // Offered every answer that reaches the contact controller; 0 for a message of a class the
    // directory does not wait for.
    virtual int ProcessResponse(CGenericMessage *message) = 0;
    virtual void SetServerMsgSender(IQXServerMsgSender *sender) = 0;
    // The owning controller; only the call history reads settings through it.
    virtual void SetContactController(CContactController *controller) = 0;
};
