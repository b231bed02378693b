#pragma once
// Settings of do not disturb.

#include "core/ServiceBaseConfig.h"

class CServiceDNDConfig final : public CServiceBaseConfig {
public:
    bool GetRingSplash() const { return ringSplash; }
    void SetRingSplash(bool splash) { ringSplash = splash; }

    void Reset();
    // Compares the flag and the ring splash flag.
    bool IsEqual(const CServiceDNDConfig &other) const;

private:
    bool ringSplash = false;
};
