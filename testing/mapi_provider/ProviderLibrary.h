#pragma once
// What a test needs to use the stand-in MAPI library (hosts/mapi_provider) the way a loader does:
// its registration as a mail client's library in the machine hive, the path a loader reads back
// from there, and the library loaded by that path with its five functions.

#include "hosts/mapi_provider/MapiAccounting.h"
#include "mapi_loader/MapiLibrary.h"
#include "hosts/standin/StandInFiles.h"

#include "platform/mapi/MapiInterfaces.h"
#include "platform/win/Types.h"

#include <string>
#include <vector>

namespace testing_mapi {

// The two builds of the library, and the program that walks one in a process of its own.
std::string ProviderPath();
std::string ProviderWithoutAdminPath();
std::string WalkProgramPath();

// Registers `path` under HKLM "SOFTWARE\Clients\Mail\<client>" as the value `valueName`
// ("DLLPathEx" or "DLLPath"), REG_EXPAND_SZ when `expandable`, as the installer step does; true
// when written.
bool RegisterMailClient(const std::string &client, const std::string &path,
                        const std::string &valueName = "DLLPathEx", bool expandable = false);
// The library a loader finds for `client`: "DLLPathEx", else "DLLPath", a REG_EXPAND_SZ value with
// its %VARIABLES% expanded; "" when there is none.
std::string RegisteredLibraryPath(const std::string &client);

class CProviderLibrary {
public:
    explicit CProviderLibrary(const std::string &path);
    CProviderLibrary(const CProviderLibrary &) = delete;
    CProviderLibrary &operator=(const CProviderLibrary &) = delete;

    // Loaded, with all five functions.
    bool Usable() const;
    // The export of that name; null when there is none.
    void *Function(const char *name) const;
    // What the library counts of its use, from its export in this process.
    mapi_provider::SMapiAccounting Accounting() const;

    LPMAPIINITIALIZE Initialize = nullptr;
    LPMAPIUNINITIALIZE Uninitialize = nullptr;
    LPMAPIADMINPROFILES AdminProfiles = nullptr;
    LPMAPILOGONEX LogonEx = nullptr;
    LPMAPIFREEBUFFER FreeBuffer = nullptr;

private:
    CMapiLibrary m_library; // loaded by the path, freed when this goes
};

// "" when the accounting the library recorded at its last MAPIUninitialize (the end of a scan, in
// whichever process) shows everything given back and no bad free; otherwise that record line, or
// why there is none.
std::string UnbalancedLastScan();

// Whether the library of that path is loaded in this process (a freed library is not).
bool IsLibraryLoaded(const std::string &path);

// The switches and record of the library ("mapi"), and its layout file.
standin::CStandInFiles ProviderFiles();
void WriteLayout(const std::vector<std::string> &lines);

} // namespace testing_mapi
