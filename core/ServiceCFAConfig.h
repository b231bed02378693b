#pragma once
// Settings of call forwarding always.

#include "core/ServiceBaseConfig.h"

#include <string>

class CServiceCFAConfig final : public CServiceBaseConfig {
public:
    bool IsRingSplashActive() const { return isRingSplashActive; }
    void SetRingSplashActive(bool active) { isRingSplashActive = active; }
    const std::string &GetForwardToPhoneNumber() const { return forwardToPhoneNumber; }
    void SetForwardToPhoneNumber(const std::string &number) { forwardToPhoneNumber = number; }

    void Reset();
    // Compares the flag, the number (exactly) and the ring splash flag.
    bool IsEqual(const CServiceCFAConfig &other) const;
    // True when the service is on or has a number to forward to.
    bool CanToggle() const { return CanToggleWith(forwardToPhoneNumber); }

private:
    bool isRingSplashActive = false;
    std::string forwardToPhoneNumber;
};
