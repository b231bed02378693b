/*
 * Holds the log-in account options as independent values: no setter checks its input or touches
 * another field, so keeping them consistent is the caller's task.
 */
#pragma once
// Log-in account options. The plain password lives in memory only; the registry holds the
// encrypted form, and the application controller converts between the two.

#include "core/ExportedClass.h"

#include <string>

class QX_EXPORTED_CLASS COptionsAccountsConfig {
public:
    COptionsAccountsConfig();
    // With the copy operations and destructor declared there are no implicit moves, so std::move
    // on this class copies.
    COptionsAccountsConfig(const COptionsAccountsConfig &) = default;
    COptionsAccountsConfig &operator=(const COptionsAccountsConfig &) = default;
    virtual ~COptionsAccountsConfig();

    std::string GetUsername() const { return m_username; }
    void SetUsername(const std::string &value) { m_username = value; }
    std::string GetPassword() const { return m_password; }
    void SetPassword(const std::string &value) { m_password = value; }
    std::string GetStoredPassword() const { return m_storedPassword; }
    void SetStoredPassword(const std::string &value) { m_storedPassword = value; }
    bool GetSaveUsername() const { return m_saveUsername; }
    void SetSaveUsername(bool value) { m_saveUsername = value; }
    bool GetSavePassword() const { return m_savePassword; }
    void SetSavePassword(bool value) { m_savePassword = value; }
    char GetFeatureState() const { return m_featureState; }
    void SetFeatureState(char value) { m_featureState = value; }

private:
    std::string m_username;
    // Setting this leaves m_storedPassword as it was; the two agree only after the caller has
    // converted one into the other.
    std::string m_password;
    std::string m_storedPassword;
    // Both flags are only remembered here: clearing one does not empty the name or password.
    bool m_saveUsername = false;
    bool m_savePassword = false;
    char m_featureState = 0;
};
