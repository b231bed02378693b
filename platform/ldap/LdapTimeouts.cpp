/*
 * Keeps the process-wide default time-outs and copies them in and out under one mutex, so a reader
 * gets a matching pair, never a half-written one.
 */
#include "platform/ldap/LdapTimeouts.h"

#include <mutex>

namespace platform::ldap {
namespace {

std::mutex &TimeoutsLock()
{
    static std::mutex lock;
    return lock;
}

SLdapTimeouts &Timeouts()
{
    static SLdapTimeouts timeouts;
    return timeouts;
}

} // namespace

SLdapTimeouts DefaultTimeouts()
{
    std::lock_guard<std::mutex> lock(TimeoutsLock());
    return Timeouts();
}

void SetDefaultTimeouts(const SLdapTimeouts &timeouts)
{
    std::lock_guard<std::mutex> lock(TimeoutsLock());
    Timeouts() = timeouts;
}

} // namespace platform::ldap
