#pragma once
// Settings of call forwarding busy.

#include "core/ServiceBaseConfig.h"

#include <string>

class CServiceCFBConfig final : public CServiceBaseConfig {
public:
    const std::string &GetForwardToPhoneNumber() const { return forwardToPhoneNumber; }
    void SetForwardToPhoneNumber(const std::string &number) { forwardToPhoneNumber = number; }

    void Reset();
    // Compares the flag and the number (exactly).
    bool IsEqual(const CServiceCFBConfig &other) const;
    // True when the service is on or has a number to forward to.
    bool CanToggle() const { return CanToggleWith(forwardToPhoneNumber); }

private:
    std::string forwardToPhoneNumber;
};
