#pragma once
// The bounds the winldap layer applies when a caller passes no time-out: a hung or silent
// server must never hold a thread. Tests lower them to see a bound work.

#include <chrono>

namespace platform::ldap {

struct SLdapTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(30)}; // connect (with TLS) and bind
    std::chrono::milliseconds search{std::chrono::seconds(120)}; // one search or one page
};

SLdapTimeouts DefaultTimeouts();
void SetDefaultTimeouts(const SLdapTimeouts &timeouts);

} // namespace platform::ldap
