#pragma once
// Express profile "unavailable". Voice mail greeting: 0 "No Answer", 1 "Unavailable".

#include "core/ServiceTPXExcludedNumbersConfig.h"

class CServiceTPXUnavailableConfig final : public CServiceTPXExcludedNumbersConfig {
public:
    int GetVoiceMailGreeting() const { return voiceMailGreeting; }
    void SetVoiceMailGreeting(int greeting) { voiceMailGreeting = greeting; }

    void Reset() { *this = CServiceTPXUnavailableConfig(); }
    bool IsEqual(const CServiceTPXUnavailableConfig &other) const
    {
        return ExcludedNumbersEqual(other) && voiceMailGreeting == other.voiceMailGreeting;
    }
    // False when the excluded numbers are incomplete.
    bool IsValid() const { return ExcludedNumbersValid(); }

private:
    int voiceMailGreeting = 0;
};
