#pragma once
// Copies of the service records the services dialog edits, taken when the dialog last agreed with
// the configuration (a refresh, OK, Apply). Pages write their changes into the process-wide
// configuration as the user leaves them; Cancel puts back those of the records that are still
// waiting to be sent, so that no later send (OK, a client's switch) carries a cancelled edit. The
// selected express profile, which is chosen into the configuration at once, is always put back.

#include <cstdint>
#include <memory>

class CServiceConfig;

class CServiceRecordCopies {
public:
    CServiceRecordCopies();
    ~CServiceRecordCopies();
    CServiceRecordCopies(const CServiceRecordCopies &) = delete;
    CServiceRecordCopies &operator=(const CServiceRecordCopies &) = delete;

    // Copies every record but those of `keptBits` (edits still to be sent, whose copy stays the
    // one taken before them).
    void Take(CServiceConfig &config, std::uint32_t keptBits = 0);
    // Puts back the records of `bits` whose bit is still set in the modified-services mask and
    // clears those bits; the selected express profile is put back whatever the bits.
    void Restore(CServiceConfig &config, std::uint32_t bits) const;

    // The copies (ServiceRecordCopies.cpp).
    struct SRecords;

private:
    std::unique_ptr<SRecords> m_records;
};
