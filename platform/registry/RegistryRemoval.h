#pragma once
// The result of an unregistration, which removes what it can and goes on past what the registry
// refuses: a key or value already gone counts as removed, and the first other failure (an access
// or I/O failure) is the result.

#include "platform/registry/Registry.h"

namespace platform::registry {

class CRegistryRemoval {
public:
    // A removal's status as counted: ERROR_SUCCESS for a key or value that was gone already.
    static LSTATUS Counted(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status; }

    // Takes one removal's status.
    void Note(LSTATUS status);
    // S_OK, or the first failure noted as an HRESULT.
    HRESULT Result() const { return HRESULT_FROM_WIN32(static_cast<DWORD>(m_status)); }

private:
    LSTATUS m_status = ERROR_SUCCESS;
};

} // namespace platform::registry
