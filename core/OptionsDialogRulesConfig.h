/*
 * Stores the dial-out prefix and the feature state of its options; the prefix is not applied to a
 * number here.
 */
#pragma once
// Dialling-rules options.

#include <string>

class COptionsDialogRulesConfig {
public:
    COptionsDialogRulesConfig() = default;
    COptionsDialogRulesConfig(const COptionsDialogRulesConfig &) = default;
    COptionsDialogRulesConfig &operator=(const COptionsDialogRulesConfig &) = default;
    virtual ~COptionsDialogRulesConfig() = default;

    // Empty until set, and returned as a copy, so changing the result leaves the option alone.
    std::string GetDialOutPrefix() const { return m_dialOutPrefix; }
    void SetDialOutPrefix(const std::string &value) { m_dialOutPrefix = value; }
    char GetFeatureState() const { return m_featureState; }
    void SetFeatureState(char value) { m_featureState = value; }

private:
    // Put in front of dialled numbers.
    std::string m_dialOutPrefix;
    // Zero, not a letter, until SetFeatureState is called.
    char m_featureState = 0;
};
