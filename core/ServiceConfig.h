#pragma once
// The one process-wide record of the account's telephony service settings: one settings record
// per service, the telephony capabilities, the state of the speed-dial lists, the mask of the
// services changed on the client that the next save must send, and the service flags of the
// last update.
//
// Threads: the socket reader thread stores the records read from the server while the
// user-interface thread shows, edits and saves them. The record accessors return the members
// themselves, so whoever uses one holds the configuration's lock for as long as it uses it:
//     CSingleLock lock(&config->GetLock());
// The lock is recursive. The mask and service-flag operations and Reset take it themselves.

#include "core/ServiceACBConfig.h"
#include "core/ServiceACRConfig.h"
#include "core/ServiceCFAConfig.h"
#include "core/ServiceCFBConfig.h"
#include "core/ServiceCFNAConfig.h"
#include "core/ServiceCLIDBConfig.h"
#include "core/ServiceCallWaitingConfig.h"
#include "core/ServiceDNDConfig.h"
#include "core/ServiceECLIDConfig.h"
#include "core/ServiceFlags.h"
#include "core/ServiceICLIDConfig.h"
#include "core/ServiceROConfig.h"
#include "core/ServiceSRConfig.h"
#include "core/ServiceSpeedDialConfig.h"
#include "core/ServiceTPXConfig.h"
#include "core/ServiceTelephonyConfig.h"
#include "core/ServiceVMConfig.h"
#include "core/ServiceVMGreetingOnlyConfig.h"
#include "core/ServiceVYConfig.h"
#include "platform/sync/CriticalSection.h"

#include <cstdint>

// Bits of the modified-services mask: one per thing the next save sends.
inline constexpr std::uint32_t SERVICE_MODIFIED_CFA = 0x2;
inline constexpr std::uint32_t SERVICE_MODIFIED_CFB = 0x4;
inline constexpr std::uint32_t SERVICE_MODIFIED_CFNA = 0x8;
inline constexpr std::uint32_t SERVICE_MODIFIED_DND = 0x10;
inline constexpr std::uint32_t SERVICE_MODIFIED_RO = 0x20;
// The selected express profile; set together with every profile bit.
inline constexpr std::uint32_t SERVICE_MODIFIED_TPX = 0x40;
inline constexpr std::uint32_t SERVICE_MODIFIED_TPX_IN_OFFICE = 0x80;
inline constexpr std::uint32_t SERVICE_MODIFIED_TPX_OUT_OF_OFFICE = 0x100;
inline constexpr std::uint32_t SERVICE_MODIFIED_TPX_BUSY = 0x200;
inline constexpr std::uint32_t SERVICE_MODIFIED_TPX_UNAVAILABLE = 0x400;
// Simultaneous ring settings (the ring list goes with them).
inline constexpr std::uint32_t SERVICE_MODIFIED_SR = 0x800;
inline constexpr std::uint32_t SERVICE_MODIFIED_VM = 0x1000;
inline constexpr std::uint32_t SERVICE_MODIFIED_ACR = 0x2000;
inline constexpr std::uint32_t SERVICE_MODIFIED_ACB = 0x4000;
inline constexpr std::uint32_t SERVICE_MODIFIED_CLIDB = 0x8000;
inline constexpr std::uint32_t SERVICE_MODIFIED_ECLID = 0x20000;
inline constexpr std::uint32_t SERVICE_MODIFIED_ICLID = 0x40000;
inline constexpr std::uint32_t SERVICE_MODIFIED_CALL_WAITING = 0x80000;
// The simultaneous ring number list only.
inline constexpr std::uint32_t SERVICE_MODIFIED_SR_LIST = 0x100000;
// Anywhere: the alert flag and the locations.
inline constexpr std::uint32_t SERVICE_MODIFIED_VY = 0x200000;
inline constexpr std::uint32_t SERVICE_MODIFIED_VM_GREETING_ONLY = 0x400000;

class CServiceConfig {
public:
    CServiceConfig() = default;
    virtual ~CServiceConfig() = default;
    CServiceConfig(const CServiceConfig &) = delete;
    CServiceConfig &operator=(const CServiceConfig &) = delete;

    // The process-wide instance, made by the first call from any thread; never destroyed.
    static CServiceConfig *GetInstance();

    // Held by every user of a record accessor.
    CCriticalSection &GetLock() const { return lock; }

    CServiceCFAConfig &GetCFAConfig() { return cfa; }
    CServiceCFNAConfig &GetCFNAConfig() { return cfna; }
    CServiceCFBConfig &GetCFBConfig() { return cfb; }
    CServiceDNDConfig &GetDNDConfig() { return dnd; }
    CServiceACBConfig &GetACBConfig() { return acb; }
    CServiceACRConfig &GetACRConfig() { return acr; }
    CServiceCallWaitingConfig &GetCallWaitingConfig() { return callWaiting; }
    CServiceVYConfig &GetVYConfig() { return vy; }
    CServiceCLIDBConfig &GetCLIDBConfig() { return clidb; }
    CServiceECLIDConfig &GetECLIDConfig() { return eclid; }
    CServiceICLIDConfig &GetICLIDConfig() { return iclid; }
    CServiceSRConfig &GetSRConfig() { return sr; }
    CServiceROConfig &GetROConfig() { return ro; }
    CServiceVMConfig &GetVMConfig() { return vm; }
    CServiceTPXConfig &GetTPXConfig() { return tpx; }
    CServiceVMGreetingOnlyConfig &GetVMGreetingOnlyConfig() { return vmGreetingOnly; }
    CServiceSpeedDialConfig &GetSpeedDialConfig() { return speedDial; }
    CServiceTelephonyConfig &GetTelephonyConfig() { return telephony; }
    // The record of a service position (EServiceIndex); out of range throws.
    CServiceBaseConfig &GetServiceRecord(std::size_t position);

    // ORs the bits into the mask.
    void SetModified(std::uint32_t bits);
    // True when every one of the bits is set (so no bits at all gives true).
    bool IsModified(std::uint32_t bits) const;
    std::uint32_t GetModifiedMask() const;
    void SetModifiedMask(std::uint32_t mask);

    SServiceFlags GetServiceFlags() const;
    void SetServiceFlags(const SServiceFlags &flags);

    // Clears the mask and resets every record. Availability letters, the simultaneous ring
    // list, the Anywhere locations and portals, the telephony flags and the service flags stay.
    void Reset();

private:
    mutable CCriticalSection lock;
    CServiceCFAConfig cfa;
    CServiceCFNAConfig cfna;
    CServiceCFBConfig cfb;
    CServiceDNDConfig dnd;
    CServiceACBConfig acb;
    CServiceACRConfig acr;
    CServiceCallWaitingConfig callWaiting;
    CServiceVYConfig vy;
    CServiceCLIDBConfig clidb;
    CServiceECLIDConfig eclid;
    CServiceICLIDConfig iclid;
    CServiceSRConfig sr;
    CServiceROConfig ro;
    CServiceVMConfig vm;
    CServiceTPXConfig tpx;
    CServiceVMGreetingOnlyConfig vmGreetingOnly;
    CServiceSpeedDialConfig speedDial;
    CServiceTelephonyConfig telephony;
    std::uint32_t modifiedServices = 0;
    SServiceFlags serviceFlags;
};
