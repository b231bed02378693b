/*
 * Keeps one process-wide set of service records, together with a bit mask of modified services and
 * a set of service flags. Records are reached by position through GetServiceRecord, and Reset
 * returns them to their defaults together.
 */
#include "core/ServiceConfig.h"

#include <stdexcept>

CServiceConfig *CServiceConfig::GetInstance()
{
    // Made once even when two threads ask first; deliberately never destroyed, so that no
    // thread still running at exit finds it gone.
    static CServiceConfig *const instance = new CServiceConfig();
    return instance;
}

void CServiceConfig::SetModified(std::uint32_t bits)
{
    CSingleLock guard(&lock);
    // Adds to the bits already set; SetModifiedMask replaces them.
    modifiedServices |= bits;
}

bool CServiceConfig::IsModified(std::uint32_t bits) const
{
    CSingleLock guard(&lock);
    // True only when every asked bit is set: with mask 5, asking 4 gives true and 6 gives false.
    return (modifiedServices & bits) == bits;
}

std::uint32_t CServiceConfig::GetModifiedMask() const
{
    CSingleLock guard(&lock);
    return modifiedServices;
}

void CServiceConfig::SetModifiedMask(std::uint32_t mask)
{
    CSingleLock guard(&lock);
    modifiedServices = mask;
}

SServiceFlags CServiceConfig::GetServiceFlags() const
{
    CSingleLock guard(&lock);
    return serviceFlags;
}

void CServiceConfig::SetServiceFlags(const SServiceFlags &flags)
{
    CSingleLock guard(&lock);
    serviceFlags = flags;
}

CServiceBaseConfig &CServiceConfig::GetServiceRecord(std::size_t position)
{
    // The order here defines what each position means. `speedDial` has no position.
    CServiceBaseConfig *const records[SServiceFlags::SERVICE_COUNT] = {
        &cfa,   &cfb, &cfna, &dnd,         &acb, &eclid, &iclid, &acr,
        &clidb, &tpx, &ro,   &callWaiting, &vm,  &sr,    &vy,    &vmGreetingOnly,
    };
    if (position >= SServiceFlags::SERVICE_COUNT)
        throw std::out_of_range("no service at that position");
    return *records[position];
}

void CServiceConfig::Reset()
{
    CSingleLock guard(&lock);
    // The service flags are left as they were.
    modifiedServices = 0;
    cfa.Reset();
    cfna.Reset();
    cfb.Reset();
    dnd.Reset();
    acb.Reset();
    acr.Reset();
    callWaiting.Reset();
    vy.Reset();
    clidb.Reset();
    eclid.Reset();
    iclid.Reset();
    sr.Reset();
    ro.Reset();
    vm.Reset();
    tpx.Reset();
    speedDial.Reset();
    vmGreetingOnly.Reset();
}
