#pragma once
// One flag per service, by service position: which services to read, which an answer carried or
// rejected, which a change failed, and which the last update concerned. `errorSummary` keeps the
// first error summary of a failed change.

#include <array>
#include <cstddef>
#include <string>

enum EServiceIndex {
    SERVICE_INDEX_CFA = 0,
    SERVICE_INDEX_CFB = 1,
    SERVICE_INDEX_CFNA = 2,
    SERVICE_INDEX_DND = 3,
    SERVICE_INDEX_ACB = 4,
    SERVICE_INDEX_ECLID = 5,
    SERVICE_INDEX_ICLID = 6,
    SERVICE_INDEX_ACR = 7,
    SERVICE_INDEX_CLIDB = 8,
    SERVICE_INDEX_TPX = 9,
    SERVICE_INDEX_RO = 10,
    SERVICE_INDEX_CALL_WAITING = 11,
    SERVICE_INDEX_VM = 12,
    SERVICE_INDEX_SR = 13,
    SERVICE_INDEX_VY = 14,
    SERVICE_INDEX_VM_GREETING = 15,
};

struct SServiceFlags {
    static constexpr std::size_t SERVICE_COUNT = 16;

    // All flags false and errorSummary empty.
    void Clear() { *this = SServiceFlags(); }
    // How many of the sixteen flags are set.
    std::size_t Count() const;

    bool &operator[](std::size_t position) { return flags.at(position); }
    bool operator[](std::size_t position) const { return flags.at(position); }

    std::array<bool, SERVICE_COUNT> flags{};
    std::string errorSummary;
};
