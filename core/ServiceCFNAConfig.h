#pragma once
// Settings of call forwarding no answer. The number of rings is kept as the server's text.
// `maxNumberOfRings` is the largest ring count the server accepts ("20" or "6"); the service
// controller sets it whenever it stores a record read from the server; it is never compared.

#include "core/ServiceBaseConfig.h"

#include <string>

class CServiceCFNAConfig final : public CServiceBaseConfig {
public:
    const std::string &GetForwardToPhoneNumber() const { return forwardToPhoneNumber; }
    void SetForwardToPhoneNumber(const std::string &number) { forwardToPhoneNumber = number; }
    const std::string &GetNumberOfRings() const { return numberOfRings; }
    void SetNumberOfRings(const std::string &rings) { numberOfRings = rings; }
    const std::string &GetMaxNumberOfRings() const { return maxNumberOfRings; }
    void SetMaxNumberOfRings(const std::string &rings) { maxNumberOfRings = rings; }

    void Reset();
    // Compares the flag, the number (exactly) and the number of rings.
    bool IsEqual(const CServiceCFNAConfig &other) const;
    // True when the service is on or has a number to forward to.
    bool CanToggle() const { return CanToggleWith(forwardToPhoneNumber); }

private:
    static constexpr const char *kDefaultNumberOfRings = "3";

    std::string forwardToPhoneNumber;
    std::string numberOfRings = kDefaultNumberOfRings;
    std::string maxNumberOfRings;
};
