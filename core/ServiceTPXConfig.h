#pragma once
// Settings of the express profiles: the selected profile and the four profile records.
// Profiles: 0 none, 1 available in office, 2 available out of office, 3 busy, 4 unavailable.

#include "core/ServiceBaseConfig.h"
#include "core/ServiceTPXBusyConfig.h"
#include "core/ServiceTPXInOfficeConfig.h"
#include "core/ServiceTPXOutOfOfficeConfig.h"
#include "core/ServiceTPXUnavailableConfig.h"

class CServiceTPXConfig final : public CServiceBaseConfig {
public:
    enum { PROFILE_NONE = 0, PROFILE_IN_OFFICE, PROFILE_OUT_OF_OFFICE, PROFILE_BUSY, PROFILE_UNAVAILABLE };

    int GetActiveProfile() const { return profile; }
    void SetSelectedProfile(int selected) { profile = selected; }
    char GetEnabledState() const { return GetState(); }
    void SetEnabledState(char letter) { SetState(letter); }

    CServiceTPXInOfficeConfig &GetInOfficeConfig() { return inOffice; }
    const CServiceTPXInOfficeConfig &GetInOfficeConfig() const { return inOffice; }
    CServiceTPXOutOfOfficeConfig &GetOutOfOfficeConfig() { return outOfOffice; }
    const CServiceTPXOutOfOfficeConfig &GetOutOfOfficeConfig() const { return outOfOffice; }
    CServiceTPXBusyConfig &GetBusyConfig() { return busy; }
    const CServiceTPXBusyConfig &GetBusyConfig() const { return busy; }
    CServiceTPXUnavailableConfig &GetUnavailableConfig() { return unavailable; }
    const CServiceTPXUnavailableConfig &GetUnavailableConfig() const { return unavailable; }

    // Profiles back to their defaults, no profile selected, state 'D'; availability stays.
    void Reset();
    // True when the selection and every profile are equal.
    bool IsEqual(const CServiceTPXConfig &other) const;

private:
    CServiceTPXInOfficeConfig inOffice;
    CServiceTPXOutOfOfficeConfig outOfOffice;
    CServiceTPXBusyConfig busy;
    CServiceTPXUnavailableConfig unavailable;
    int profile = PROFILE_NONE;
};
