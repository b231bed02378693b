#pragma once
// The memory the library hands to its callers: a block from MAPIAllocateBuffer, and allocations
// chained to a block with MAPIAllocateMore, which go when their block is freed. Blocks are known
// by address only, so freeing a pointer that is no live block (never made here, freed already, or
// an allocation chained to a block) is counted as an error and touches no memory.

#include "platform/mapi/MapiDefs.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace mapi_provider {

class CMapiBlocks {
public:
    CMapiBlocks() = default;
    CMapiBlocks(const CMapiBlocks &) = delete;
    CMapiBlocks &operator=(const CMapiBlocks &) = delete;
    ~CMapiBlocks();

    // Zero-filled memory; MAPI_E_NOT_ENOUGH_MEMORY when there is none.
    SCODE AllocateBuffer(ULONG size, void **buffer);
    // MAPI_E_INVALID_PARAMETER when `block` is no live block.
    SCODE AllocateMore(ULONG size, void *block, void **buffer);
    // 0, or MAPI_E_INVALID_PARAMETER (counted) when `block` is no live block. A null block is
    // nothing to free.
    ULONG Free(void *block);

    long Outstanding() const;
    long Errors() const;

private:
    mutable std::mutex m_lock;
    std::unordered_map<void *, std::vector<void *>> m_blocks; // each block and its chained allocations
    long m_errors = 0;
};

} // namespace mapi_provider
