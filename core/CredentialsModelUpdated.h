/*
 * Holds its own copies of four texts, so what a receiver reads does not change when the strings
 * given to the setters do. Each text is empty until its setter runs.
 */
#pragma once
// Event of the credentials model (subject 10): copies of the four credential texts.

#include "core/StateChangedEvent.h"

#include <string>

class CCredentialsModelUpdated : public IStateChangedEvent {
public:
    // Returns a fresh copy, which stays valid after the event is destroyed.
    std::string GetUserId() const { return m_userId; }
    void SetUserId(const std::string &value) { m_userId = value; }
    std::string GetPassword() const { return m_password; }
    void SetPassword(const std::string &value) { m_password = value; }
    std::string GetExtraCredential() const { return m_extraCredential; }
    void SetExtraCredential(const std::string &value) { m_extraCredential = value; }
    std::string GetApplicationId() const { return m_applicationId; }
    void SetApplicationId(const std::string &value) { m_applicationId = value; }

private:
    std::string m_userId;
    std::string m_password;
    std::string m_extraCredential;
    std::string m_applicationId;
};
