/*
 * Keeps a state character and an address side by side, storing each as given, without checking one
 * against the other.
 */
#pragma once
// Screen-pop option: the address opened for an incoming call.

#include <string>

class COptionsWebPopConfig {
public:
    COptionsWebPopConfig() = default;
    COptionsWebPopConfig(const COptionsWebPopConfig &) = default;
    COptionsWebPopConfig &operator=(const COptionsWebPopConfig &) = default;
    virtual ~COptionsWebPopConfig() = default;

    char GetFeatureState() const { return m_featureState; }
    void SetFeatureState(char value) { m_featureState = value; }
    std::string GetWebPopURL() const { return m_webPopURL; }
    void SetWebPopURL(const std::string &value) { m_webPopURL = value; }

private:
    // Starts as the character with value zero, not the digit '0'.
    char m_featureState = 0;
    std::string m_webPopURL;
};
