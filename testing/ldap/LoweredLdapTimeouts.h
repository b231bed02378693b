#pragma once
// Lowers the winldap layer's own bounds (platform/ldap/LdapTimeouts.h) for one test, so that a
// test of a silent server waits for the bound's end instead of half a minute; the bounds before
// come back when it goes.

#include "platform/ldap/LdapTimeouts.h"

namespace testing_ldap {

class CLoweredLdapTimeouts {
public:
    explicit CLoweredLdapTimeouts(const platform::ldap::SLdapTimeouts &lowered)
        : m_before(platform::ldap::DefaultTimeouts())
    {
        platform::ldap::SetDefaultTimeouts(lowered);
    }
    ~CLoweredLdapTimeouts() { platform::ldap::SetDefaultTimeouts(m_before); }
    CLoweredLdapTimeouts(const CLoweredLdapTimeouts &) = delete;
    CLoweredLdapTimeouts &operator=(const CLoweredLdapTimeouts &) = delete;

private:
    platform::ldap::SLdapTimeouts m_before;
};

} // namespace testing_ldap
