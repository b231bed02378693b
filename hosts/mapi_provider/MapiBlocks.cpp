/*
 * Hands out zero-filled heap memory and keeps one map from each live block's address to the
 * allocations chained to it, so that freeing a block frees its chain too. One mutex guards the map
 * and the error count. An address is looked up before it is freed, so an unknown pointer is
 * counted and never reaches free.
 */
#include "hosts/mapi_provider/MapiBlocks.h"

#include <cstdlib>

namespace mapi_provider {
namespace {

// A size of 0 still asks for one byte, because calloc may return null for 0 and the callers take
// null as out of memory.
void *Zeroed(ULONG size) { return std::calloc(size ? size : 1, 1); }

} // namespace

CMapiBlocks::~CMapiBlocks()
{
    // What callers never freed goes with the library.
    for (auto &[block, chained] : m_blocks) {
        for (void *each : chained)
            std::free(each);
        std::free(block);
    }
}

SCODE CMapiBlocks::AllocateBuffer(ULONG size, void **buffer)
{
    if (!buffer)
        return MAPI_E_INVALID_PARAMETER;
    *buffer = nullptr;
    void *block = Zeroed(size);
    if (!block)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    std::lock_guard lock(m_lock);
    m_blocks.emplace(block, std::vector<void *>());
    *buffer = block;
    return S_OK;
}

SCODE CMapiBlocks::AllocateMore(ULONG size, void *block, void **buffer)
{
    if (!buffer)
        return MAPI_E_INVALID_PARAMETER;
    *buffer = nullptr;
    std::lock_guard lock(m_lock);
    const auto found = m_blocks.find(block);
    if (found == m_blocks.end())
        return MAPI_E_INVALID_PARAMETER;
    void *more = Zeroed(size);
    if (!more)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    found->second.push_back(more);
    *buffer = more;
    return S_OK;
}

ULONG CMapiBlocks::Free(void *block)
{
    if (!block)
        return S_OK;
    std::vector<void *> chained;
    {
        std::lock_guard lock(m_lock);
        const auto found = m_blocks.find(block);
        if (found == m_blocks.end()) {
            ++m_errors;
            return static_cast<ULONG>(MAPI_E_INVALID_PARAMETER);
        }
        // Moving the chain out and erasing the entry in one locked step means a second Free of
        // this address finds nothing; the memory is released after the lock is dropped.
        chained = std::move(found->second);
        m_blocks.erase(found);
    }
    for (void *each : chained)
        std::free(each);
    std::free(block);
    return S_OK;
}

long CMapiBlocks::Outstanding() const
{
    std::lock_guard lock(m_lock);
    return static_cast<long>(m_blocks.size());
}

long CMapiBlocks::Errors() const
{
    std::lock_guard lock(m_lock);
    return m_errors;
}

} // namespace mapi_provider
