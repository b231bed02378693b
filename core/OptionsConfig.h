/*
 * Gathers the option parts and the version data into one object that can be handed about whole.
 * Each part is held by value and reached in two ways: edited in place through the reference a
 * getter returns, or replaced entirely by its setter. The object neither validates the parts nor
 * tells anyone of a change, so whoever edits it must pass the result on. It takes no lock either,
 * so threads that share one need a lock of their own.
 */
#pragma once
// Every per-user option, one part per options page. A plain value: copying copies every part.
// The application controller keeps the working copy, the settings store loads and saves it,
// the options dialog edits a copy.

#include "core/OptionsAccountsConfig.h"
#include "core/OptionsChangePasswordConfig.h"
#include "core/OptionsConnectionConfig.h"
#include "core/OptionsDialogRulesConfig.h"
#include "core/OptionsGeneralConfig.h"
#include "core/OptionsLDAPConfig.h"
#include "core/OptionsOLConfig.h"
#include "core/OptionsProxyConfig.h"
#include "core/OptionsWebPopConfig.h"
#include "core/VersionInfo.h"

class COptionsConfig {
public:
    COptionsConfig() = default;
    COptionsConfig(const COptionsConfig &) = default;
    // Assignment goes part by part into the existing members, so a reference taken earlier from a
    // getter stays valid and then shows the new values.
    COptionsConfig &operator=(const COptionsConfig &) = default;
    // Lets a derived object be deleted through a pointer to this class; copying one into a plain
    // COptionsConfig keeps only the parts below.
    virtual ~COptionsConfig() = default;

    const COptionsGeneralConfig &GetGeneralConfig() const { return m_general; }
    // Chosen on a non-const object: changes made through the reference take effect at once. It
    // must not outlive this object, and storing the result in a plain `auto` variable edits a copy
    // instead.
    COptionsGeneralConfig &GetGeneralConfig() { return m_general; }
    // Replaces every field of the part, including its feature state, so start from the current
    // part when only one field is to change.
    void SetGeneralConfig(const COptionsGeneralConfig &value) { m_general = value; }

    const COptionsAccountsConfig &GetAccountsConfig() const { return m_accounts; }
    COptionsAccountsConfig &GetAccountsConfig() { return m_accounts; }
    void SetAccountsConfig(const COptionsAccountsConfig &value) { m_accounts = value; }

    const COptionsChangePasswordConfig &GetChangePasswordConfig() const { return m_changePassword; }
    COptionsChangePasswordConfig &GetChangePasswordConfig() { return m_changePassword; }
    void SetChangePasswordConfig(const COptionsChangePasswordConfig &value) { m_changePassword = value; }

    const COptionsConnectionConfig &GetConnectionConfig() const { return m_connection; }
    COptionsConnectionConfig &GetConnectionConfig() { return m_connection; }
    void SetConnectionConfig(const COptionsConnectionConfig &value) { m_connection = value; }

    const COptionsDialogRulesConfig &GetDialogRulesConfig() const { return m_dialogRules; }
    COptionsDialogRulesConfig &GetDialogRulesConfig() { return m_dialogRules; }
    void SetDialogRulesConfig(const COptionsDialogRulesConfig &value) { m_dialogRules = value; }

    const COptionsOLConfig &GetOLConfig() const { return m_outlook; }
    COptionsOLConfig &GetOLConfig() { return m_outlook; }
    void SetOLConfig(const COptionsOLConfig &value) { m_outlook = value; }

    const COptionsWebPopConfig &GetWebPopConfig() const { return m_webPop; }
    COptionsWebPopConfig &GetWebPopConfig() { return m_webPop; }
    void SetWebPopConfig(const COptionsWebPopConfig &value) { m_webPop = value; }

    const COptionsProxyConfig &GetProxyConfig() const { return m_proxy; }
    COptionsProxyConfig &GetProxyConfig() { return m_proxy; }
    void SetProxyConfig(const COptionsProxyConfig &value) { m_proxy = value; }

    const COptionsLDAPConfig &GetLDAPConfig() const { return m_ldap; }
    COptionsLDAPConfig &GetLDAPConfig() { return m_ldap; }
    void SetLDAPConfig(const COptionsLDAPConfig &value) { m_ldap = value; }

    const SVersionInfo &GetVersionInfo() const { return m_version; }
    SVersionInfo &GetVersionInfo() { return m_version; }
    void SetVersionInfo(const SVersionInfo &value) { m_version = value; }

private:
    // Each part starts from its own defaults, so a new object is usable before any settings are
    // loaded.
    COptionsGeneralConfig m_general;
    COptionsAccountsConfig m_accounts;
    COptionsChangePasswordConfig m_changePassword;
    COptionsConnectionConfig m_connection;
    COptionsDialogRulesConfig m_dialogRules;
    COptionsOLConfig m_outlook;
    COptionsWebPopConfig m_webPop;
    COptionsProxyConfig m_proxy;
    COptionsLDAPConfig m_ldap;
    // Travels with the options on every copy, so assigning an edited copy back also overwrites the
    // version data.
    SVersionInfo m_version;
};
