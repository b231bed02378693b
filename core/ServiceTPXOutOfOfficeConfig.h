#pragma once
// Express profile "available out of office". Action: 0 "Transfer To Voice Mail", 1 "Forward";
// -1 is a page's working copy with no choice made, and matches any action in IsEqual.

#include <string>

class CServiceTPXOutOfOfficeConfig {
public:
    virtual ~CServiceTPXOutOfOfficeConfig() = default;

    int GetIncomingCallsAction() const { return incomingCallsAction; }
    void SetIncomingCallsAction(int action) { incomingCallsAction = action; }
    const std::string &GetIncomingCallsForwardingPhoneNumber() const
    {
        return incomingCallsForwardingPhoneNumber;
    }
    void SetIncomingCallsForwardingPhoneNumber(const std::string &number)
    {
        incomingCallsForwardingPhoneNumber = number;
    }
    bool GetSendEmail() const { return sendEmail; }
    void SetSendEmail(bool send) { sendEmail = send; }
    const std::string &GetEmailAddress() const { return emailAddress; }
    void SetEmailAddress(const std::string &address) { emailAddress = address; }

    void Reset() { *this = CServiceTPXOutOfOfficeConfig(); }
    bool IsEqual(const CServiceTPXOutOfOfficeConfig &other) const;
    // False when forwarding lacks its number or mailing lacks its address.
    bool IsValid() const;

private:
    int incomingCallsAction = 0;
    std::string incomingCallsForwardingPhoneNumber;
    bool sendEmail = false;
    std::string emailAddress;
};
