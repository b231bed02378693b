/*
 * Keeps a table from handles to heap blocks behind one mutex, which each public call holds while
 * it looks up, changes or removes an entry. Allocation enters a block, resizing may move it to
 * another key, and freeing removes it together with its memory. The table owns the memory; callers
 * get only handles and addresses.
 */
#include "platform/win/GlobalMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct SBlock {
    void *data = nullptr;
    // The size asked for, which may be 0 although `data` then holds one byte.
    std::size_t size = 0;
    bool moveable = false;
    LONG locks = 0;
};

// Every live block by its handle. Movable handles are odd numbers that no allocation returns, so
// they are never mistaken for an address.
struct SBlocks {
    std::mutex lock;
    std::unordered_map<HGLOBAL, SBlock> blocks;
    // Raised by 2 before use, so the first movable handle is 0x10003 and the later ones stay odd.
    std::uintptr_t nextHandle = 0x10001;
};

SBlocks &Blocks()
{
    static auto *blocks = new SBlocks;
    return *blocks;
}

// The block of `memory` with the table's lock held; null (ERROR_INVALID_HANDLE) when unknown.
SBlock *Find(SBlocks &all, HGLOBAL memory)
{
    const auto found = all.blocks.find(memory);
    if (found == all.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &found->second;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes)
{
    // At least one byte is requested, since calloc may return null for a size of 0, which would
    // look like a failure.
    void *data = std::calloc(bytes ? bytes : 1, 1);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SBlocks &all = Blocks();
    std::lock_guard lock(all.lock);
    const bool moveable = (flags & GMEM_MOVEABLE) != 0;
    HGLOBAL handle = moveable ? reinterpret_cast<HGLOBAL>(all.nextHandle += 2) : data;
    all.blocks[handle] = SBlock{data, bytes, moveable, 0};
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, std::size_t bytes, UINT)
{
    SBlocks &all = Blocks();
    std::lock_guard lock(all.lock);
    SBlock *block = Find(all, memory);
    if (!block)
        return nullptr;
    if (block->locks > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // On failure realloc leaves the old block in place, so the table entry still holds.
    void *data = std::realloc(block->data, bytes ? bytes : 1);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Growing from 10 to 16 bytes clears bytes 10 to 15, which realloc leaves undefined.
    if (bytes > block->size)
        std::memset(static_cast<char *>(data) + block->size, 0, bytes - block->size);
    SBlock moved{data, bytes, block->moveable, 0};
    if (moved.moveable) {
        *block = moved;
        return memory;
    }
    all.blocks.erase(memory);
    all.blocks[data] = moved;
    return data;
}

void *GlobalLock(HGLOBAL memory)
{
    SBlocks &all = Blocks();
    std::lock_guard lock(all.lock);
    SBlock *block = Find(all, memory);
    if (!block)
        return nullptr;
    if (block->moveable)
        ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    SBlocks &all = Blocks();
    std::lock_guard lock(all.lock);
    SBlock *block = Find(all, memory);
    if (!block)
        return FALSE;
    // With two locks the first call leaves one and returns TRUE; the second falls through to FALSE
    // with ERROR_SUCCESS, which tells it from an unknown handle.
    if (block->locks > 0 && --block->locks > 0)
        return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

std::size_t GlobalSize(HGLOBAL memory)
{
    SBlocks &all = Blocks();
    std::lock_guard lock(all.lock);
    const SBlock *block = Find(all, memory);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    SBlocks &all = Blocks();
    std::lock_guard lock(all.lock);
    SBlock *block = Find(all, memory);
    if (!block)
        return memory;
    std::free(block->data);
    all.blocks.erase(memory);
    return nullptr;
}
