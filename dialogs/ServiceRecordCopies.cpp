/*
 * Keeps a snapshot of the service records and writes chosen ones back, driven by one table,
 * kRecords. Each table entry pairs mask bits with two plain functions, one that copies a record
 * out of the configuration and one that copies it back, so Take and Restore are loops that know no
 * record by type. Both hold the configuration's lock for the whole loop. Take has to run before
 * Restore: until then the copies hold default values, and Restore would write those.
 */
#include "dialogs/ServiceRecordCopies.h"

#include "core/ServiceConfig.h"

// The express record is not copied whole: its selected profile and its four profile records are
// separate members because each has a bit of its own, so one can be put back while another keeps
// its edit.
struct CServiceRecordCopies::SRecords {
    CServiceCFAConfig cfa;
    CServiceCFBConfig cfb;
    CServiceCFNAConfig cfna;
    CServiceDNDConfig dnd;
    CServiceROConfig ro;
    CServiceACRConfig acr;
    CServiceACBConfig acb;
    CServiceCLIDBConfig clidb;
    CServiceECLIDConfig eclid;
    CServiceICLIDConfig iclid;
    CServiceCallWaitingConfig callWaiting;
    int tpxProfile = CServiceTPXConfig::PROFILE_NONE;
    CServiceTPXInOfficeConfig tpxInOffice;
    CServiceTPXOutOfOfficeConfig tpxOutOfOffice;
    CServiceTPXBusyConfig tpxBusy;
    CServiceTPXUnavailableConfig tpxUnavailable;
    CServiceSRConfig sr;
    CServiceVYConfig vy;
    CServiceVMConfig vm;
    CServiceVMGreetingOnlyConfig vmGreetingOnly;
};

namespace {

using SRecords = CServiceRecordCopies::SRecords;

// One record: its bit, where the configuration keeps it and where its copy lives.
template <class Record, Record &(CServiceConfig::*Get)(), Record SRecords::*Copy> struct TRecord {
    // The getter and the member are template arguments, so each record gets functions without
    // captured state, whose addresses fit the plain function pointers of SRecordEntry.
    static void Take(SRecords &copies, CServiceConfig &config) { copies.*Copy = (config.*Get)(); }
    static void Restore(const SRecords &copies, CServiceConfig &config) { (config.*Get)() = copies.*Copy; }
};

// One express profile of the express record.
template <class Profile, Profile &(CServiceTPXConfig::*Get)(), Profile SRecords::*Copy> struct TProfile {
    static void Take(SRecords &copies, CServiceConfig &config) { copies.*Copy = (config.GetTPXConfig().*Get)(); }
    static void Restore(const SRecords &copies, CServiceConfig &config) { (config.GetTPXConfig().*Get)() = copies.*Copy; }
};

struct SRecordEntry {
    std::uint32_t bit;
    void (*take)(SRecords &, CServiceConfig &);
    void (*restore)(const SRecords &, CServiceConfig &);
    // A setting that its page writes at once, without its bit: Cancel always puts it back.
    bool writtenAtOnce = false;
};

template <class Record, Record &(CServiceConfig::*Get)(), Record SRecords::*Copy>
constexpr SRecordEntry Entry(std::uint32_t bit)
{
    return {bit, &TRecord<Record, Get, Copy>::Take, &TRecord<Record, Get, Copy>::Restore};
}

template <class Profile, Profile &(CServiceTPXConfig::*Get)(), Profile SRecords::*Copy>
constexpr SRecordEntry ProfileEntry(std::uint32_t bit)
{
    return {bit, &TProfile<Profile, Get, Copy>::Take, &TProfile<Profile, Get, Copy>::Restore};
}

// Entries must not share a bit: Restore clears an entry's bits as it goes, and a later entry with
// the same bit would then be skipped. A record without an entry is neither copied nor put back.
const SRecordEntry kRecords[] = {
    Entry<CServiceCFAConfig, &CServiceConfig::GetCFAConfig, &SRecords::cfa>(SERVICE_MODIFIED_CFA),
    Entry<CServiceCFBConfig, &CServiceConfig::GetCFBConfig, &SRecords::cfb>(SERVICE_MODIFIED_CFB),
    Entry<CServiceCFNAConfig, &CServiceConfig::GetCFNAConfig, &SRecords::cfna>(SERVICE_MODIFIED_CFNA),
    Entry<CServiceDNDConfig, &CServiceConfig::GetDNDConfig, &SRecords::dnd>(SERVICE_MODIFIED_DND),
    Entry<CServiceROConfig, &CServiceConfig::GetROConfig, &SRecords::ro>(SERVICE_MODIFIED_RO),
    Entry<CServiceACRConfig, &CServiceConfig::GetACRConfig, &SRecords::acr>(SERVICE_MODIFIED_ACR),
    Entry<CServiceACBConfig, &CServiceConfig::GetACBConfig, &SRecords::acb>(SERVICE_MODIFIED_ACB),
    Entry<CServiceCLIDBConfig, &CServiceConfig::GetCLIDBConfig, &SRecords::clidb>(SERVICE_MODIFIED_CLIDB),
    Entry<CServiceECLIDConfig, &CServiceConfig::GetECLIDConfig, &SRecords::eclid>(SERVICE_MODIFIED_ECLID),
    Entry<CServiceICLIDConfig, &CServiceConfig::GetICLIDConfig, &SRecords::iclid>(SERVICE_MODIFIED_ICLID),
    Entry<CServiceCallWaitingConfig, &CServiceConfig::GetCallWaitingConfig, &SRecords::callWaiting>(
        SERVICE_MODIFIED_CALL_WAITING),
    // The selected express profile: the selector and a request for a profile's page choose it at once.
    {SERVICE_MODIFIED_TPX,
     [](SRecords &copies, CServiceConfig &config) { copies.tpxProfile = config.GetTPXConfig().GetActiveProfile(); },
     [](const SRecords &copies, CServiceConfig &config) { config.GetTPXConfig().SetSelectedProfile(copies.tpxProfile); },
     true},
    ProfileEntry<CServiceTPXInOfficeConfig, &CServiceTPXConfig::GetInOfficeConfig, &SRecords::tpxInOffice>(
        SERVICE_MODIFIED_TPX_IN_OFFICE),
    ProfileEntry<CServiceTPXOutOfOfficeConfig, &CServiceTPXConfig::GetOutOfOfficeConfig, &SRecords::tpxOutOfOffice>(
        SERVICE_MODIFIED_TPX_OUT_OF_OFFICE),
    ProfileEntry<CServiceTPXBusyConfig, &CServiceTPXConfig::GetBusyConfig, &SRecords::tpxBusy>(
        SERVICE_MODIFIED_TPX_BUSY),
    ProfileEntry<CServiceTPXUnavailableConfig, &CServiceTPXConfig::GetUnavailableConfig, &SRecords::tpxUnavailable>(
        SERVICE_MODIFIED_TPX_UNAVAILABLE),
    // The ring list's own bit belongs to the same record.
    Entry<CServiceSRConfig, &CServiceConfig::GetSRConfig, &SRecords::sr>(SERVICE_MODIFIED_SR | SERVICE_MODIFIED_SR_LIST),
    Entry<CServiceVYConfig, &CServiceConfig::GetVYConfig, &SRecords::vy>(SERVICE_MODIFIED_VY),
    Entry<CServiceVMConfig, &CServiceConfig::GetVMConfig, &SRecords::vm>(SERVICE_MODIFIED_VM),
    Entry<CServiceVMGreetingOnlyConfig, &CServiceConfig::GetVMGreetingOnlyConfig, &SRecords::vmGreetingOnly>(
        SERVICE_MODIFIED_VM_GREETING_ONLY),
};

} // namespace

CServiceRecordCopies::CServiceRecordCopies() : m_records(std::make_unique<SRecords>()) {}

// Defined here, where SRecords is complete, because unique_ptr needs the whole type to delete it.
CServiceRecordCopies::~CServiceRecordCopies() = default;

void CServiceRecordCopies::Take(CServiceConfig &config, std::uint32_t keptBits)
{
    CSingleLock lock(&config.GetLock());
    // One kept bit is enough to skip a record. With SR's two bits, 0x800 and 0x100000, a keptBits
    // of 0x100000 leaves the whole SR copy as it was, settings included.
    for (const SRecordEntry &record : kRecords)
        if ((record.bit & keptBits) == 0)
            record.take(*m_records, config);
}

void CServiceRecordCopies::Restore(CServiceConfig &config, std::uint32_t bits) const
{
    CSingleLock lock(&config.GetLock());
    std::uint32_t mask = config.GetModifiedMask();
    for (const SRecordEntry &record : kRecords) {
        // The entry's bits, the caller's bits and the mask must meet. With bits 0x800 | 0x100000
        // and a mask of 0x100000 the SR record is restored; with bits 0x800 alone it is left, and
        // 0x100000 stays set.
        if ((record.bit & bits & mask) == 0 && !record.writtenAtOnce)
            continue;
        record.restore(*m_records, config);
        // Only bits the caller named are cleared, so a selected profile put back without being
        // asked for leaves its bit in the mask.
        mask &= ~(record.bit & bits);
    }
    // The mask is written back whole, so the lock must be held from its reading to here, or a bit
    // set in between would be lost.
    config.SetModifiedMask(mask);
}
