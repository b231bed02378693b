#pragma once
// What the stand-in MAPI library counts of its callers' use, and its one-line text form, which
// the library appends to its record file at each MAPIUninitialize and gives in process through
// its export "QxMapiProviderAccounting":
//
//   accounting objects=0 blocks=0 initialized=0 sessions=0 logons=2 free-errors=0[ calls=A;B x;...]
//
// The calls are listed only while the switch "record calls" is on; a call is its name, then a
// blank and what it was made for when it names something (a profile, an entry identifier, a table).

#include <optional>
#include <string>
#include <vector>

namespace mapi_provider {

struct SMapiAccounting {
    long objects = 0;     // objects handed out and not yet released
    long blocks = 0;      // MAPIAllocateBuffer blocks not yet freed
    long initialized = 0; // successful MAPIInitialize calls less MAPIUninitialize calls
    long sessions = 0;    // sessions logged on and not yet logged off
    long logons = 0;      // successful MAPILogonEx calls since the library was loaded
    long freeErrors = 0;  // MAPIFreeBuffer of a pointer that was no live block (foreign, freed twice)
    std::vector<std::string> calls;

    // Nothing left held: no object, block, initialisation or session.
    bool Balanced() const { return objects == 0 && blocks == 0 && initialized == 0 && sessions == 0; }
};

std::string FormatMapiAccounting(const SMapiAccounting &accounting);
// The accounting of a line of that form; nothing for any other line.
std::optional<SMapiAccounting> ParseMapiAccounting(const std::string &line);

} // namespace mapi_provider
