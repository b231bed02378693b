#pragma once
// The switches of the stand-in MAPI library, read from its switches file at each MAPIInitialize:
//
//   fail <call>             every call of that name fails (the failure of each call: CMapiProvider)
//   fail <call> <name>      only the call made for that name: a profile (MAPILogonEx,
//                           GetMsgStoresTable), an entry identifier in hexadecimal (OpenMsgStore and
//                           GetReceiveFolder: the store's; OpenEntry, OpenProperty,
//                           GetContentsTable: the folder's) or a table (QueryRows, SetColumns,
//                           WaitForCompletion: "profiles", "stores <profile>",
//                           "hierarchy <folder id>", "contents <folder id>")
//   busy=<n>|always         each table's first n QueryRows calls (or all) answer MAPI_E_BUSY
//   busy <table>=<n>|always the same for one table
//   delay=<ms>              QueryRows takes that long for each row it returns
//   record calls            the accounting lists every call in order

#include "platform/win/Types.h"

#include <string>
#include <vector>

namespace mapi_provider {

class CMapiSwitches {
public:
    static constexpr long kAlwaysBusy = -1;

    CMapiSwitches() = default;
    explicit CMapiSwitches(std::vector<std::string> lines);

    bool Fails(const std::string &call, const std::string &name) const;
    // How many QueryRows calls of `table` answer MAPI_E_BUSY; kAlwaysBusy for all.
    long BusyCount(const std::string &table) const;
    DWORD RowDelay() const;
    bool RecordsCalls() const;

private:
    bool Has(const std::string &line) const;
    // The value of the first "<name>=<value>" line; `fallback` when there is none.
    std::string Value(const std::string &name, const std::string &fallback) const;

    std::vector<std::string> m_lines;
};

} // namespace mapi_provider
