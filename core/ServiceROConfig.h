#pragma once
// Settings of remote office.

#include "core/ServiceBaseConfig.h"

#include <string>

class CServiceROConfig final : public CServiceBaseConfig {
public:
    const std::string &GetRemoteOfficePhoneNumber() const { return remoteOfficePhoneNumber; }
    void SetRemoteOfficePhoneNumber(const std::string &number) { remoteOfficePhoneNumber = number; }

    void Reset();
    // Compares the flag and the number, ignoring letter case.
    bool IsEqual(const CServiceROConfig &other) const;
    // True when the service is on or has a number to reach the user at.
    bool CanToggle() const { return CanToggleWith(remoteOfficePhoneNumber); }

private:
    std::string remoteOfficePhoneNumber;
};
