#pragma once
// The state of one loaded copy of the stand-in MAPI library: what MAPIInitialize read (the
// layout and the switches), the blocks it handed out and the accounting of its callers' use.
// Every call of the library enters here first: the call is listed when calls are recorded, and a
// switch may make it fail with the failure of its kind (the table in MapiProvider.cpp).

#include "hosts/mapi_provider/MapiAccounting.h"
#include "hosts/mapi_provider/MapiBlocks.h"
#include "hosts/mapi_provider/MapiLayout.h"
#include "hosts/mapi_provider/MapiSwitches.h"

#include <memory>
#include <mutex>

namespace mapi_provider {

class CMapiProvider {
public:
    static CMapiProvider &Instance();

    // Reads the switches and the files. A file line it cannot read fails it with
    // MAPI_E_CALL_FAILED and a record naming the file and the line.
    HRESULT Initialize();
    // Writes the accounting line to the record.
    void Uninitialize();
    bool IsInitialized() const;

    // S_OK, or the failure that a switch gives this call (for `name`).
    HRESULT Enter(const char *call, const std::string &name = "");

    std::shared_ptr<const CMapiLayout> Layout() const;
    std::shared_ptr<const CMapiSwitches> Switches() const;
    // The file name this copy of the library was loaded from.
    const std::string &LibraryName() const { return m_libraryName; }
    CMapiBlocks &Blocks() { return m_blocks; }

    void ObjectMade();
    void ObjectGone();
    void LoggedOn();
    void LoggedOff();
    SMapiAccounting Accounting() const;

private:
    CMapiProvider();

    const std::string m_libraryName;
    CMapiBlocks m_blocks;
    mutable std::mutex m_lock;
    std::shared_ptr<const CMapiLayout> m_layout;
    std::shared_ptr<const CMapiSwitches> m_switches;
    SMapiAccounting m_counts; // all but the blocks, which count themselves
};

// The library's allocators, for what it hands out.
SCODE MAPIAllocateBuffer(ULONG size, void **buffer);
SCODE MAPIAllocateMore(ULONG size, void *block, void **buffer);

} // namespace mapi_provider
