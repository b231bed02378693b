#pragma once
// A mail client's MAPI library as the scan holds it: loaded by its path, its five functions taken
// by name, MAPI initialised. Whatever of that was done is undone when it goes, in reverse order
// (MAPIUninitialize, then FreeLibrary), so a cancelled or failed scan never leaves it behind.

#include "platform/mapi/MapiInterfaces.h"
#include "platform/win/Types.h"

#include <string>

class CMapiLibrary {
public:
    CMapiLibrary() = default;
    ~CMapiLibrary();
    CMapiLibrary(const CMapiLibrary &) = delete;
    CMapiLibrary &operator=(const CMapiLibrary &) = delete;

    // Loads the library of that path (narrow text); false when it cannot be loaded.
    bool Load(const std::string &path);
    // Takes the five functions; false when one is missing.
    bool TakeFunctions();
    // MAPIInitialize(null); its answer (after a failure there is nothing to uninitialise).
    HRESULT Initialize();
    // MAPIUninitialize, once, when initialised.
    void Uninitialize();
    // The library's export of that name; null when it has none or nothing is loaded.
    void *Function(const char *name) const;

    LPMAPIADMINPROFILES AdminProfiles = nullptr;
    LPMAPILOGONEX LogonEx = nullptr;
    LPMAPIFREEBUFFER FreeBuffer = nullptr;

private:
    HMODULE m_module = nullptr;
    LPMAPIINITIALIZE m_initialize = nullptr;
    LPMAPIUNINITIALIZE m_uninitialize = nullptr;
    bool m_initialized = false;
};

// One profile's session, logged off and released when it goes.
class CMapiLogon {
public:
    CMapiLogon() = default;
    ~CMapiLogon();
    CMapiLogon(const CMapiLogon &) = delete;
    CMapiLogon &operator=(const CMapiLogon &) = delete;

    // MAPILogonEx with no window or password, no mail, extended, a new session (ANSI names).
    HRESULT Logon(const CMapiLibrary &library, const std::string &profile);
    IMAPISession *operator->() const { return m_session; }

private:
    IMAPISession *m_session = nullptr;
};
