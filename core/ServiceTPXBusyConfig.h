#pragma once
// Express profile "busy".

#include "core/ServiceTPXExcludedNumbersConfig.h"

#include <string>

class CServiceTPXBusyConfig final : public CServiceTPXExcludedNumbersConfig {
public:
    bool GetSendEmail() const { return sendEmail; }
    void SetSendEmail(bool send) { sendEmail = send; }
    const std::string &GetEmailAddress() const { return emailAddress; }
    void SetEmailAddress(const std::string &address) { emailAddress = address; }

    void Reset() { *this = CServiceTPXBusyConfig(); }
    bool IsEqual(const CServiceTPXBusyConfig &other) const;
    // False when the excluded numbers are incomplete or mailing lacks its address.
    bool IsValid() const;

private:
    bool sendEmail = false;
    std::string emailAddress;
};
