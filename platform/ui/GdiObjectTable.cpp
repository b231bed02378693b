/*
 * Maps handle numbers to shared records under one mutex, with the last error set when a lookup or
 * removal is refused.
 */
#include "platform/ui/GdiObjectTable.h"

#include <unordered_map>

struct CGdiObjectTable::SState {
    std::unordered_map<std::uintptr_t, std::shared_ptr<SGdiObject>> objects;
    std::uintptr_t nextHandle = 0x20000;
};

CGdiObjectTable::CGdiObjectTable() : m_state(std::make_unique<SState>()) {}

CGdiObjectTable &CGdiObjectTable::Instance()
{
    static auto *table = new CGdiObjectTable; // never destroyed: threads may end during exit
    return *table;
}

void *CGdiObjectTable::Add(std::shared_ptr<SGdiObject> object)
{
    std::lock_guard lock(m_lock);
    // The first handle is 0x20004, then 0x20008, so null is never a live handle.
    m_state->nextHandle += 4; // never reused
    m_state->objects[m_state->nextHandle] = std::move(object);
    return reinterpret_cast<void *>(m_state->nextHandle);
}

std::shared_ptr<SGdiObject> CGdiObjectTable::FindAny(const void *handle)
{
    std::lock_guard lock(m_lock);
    auto it = m_state->objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == m_state->objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The caller gets a share of the record, so it stays usable even if another thread removes the
    // handle meanwhile.
    return it->second;
}

std::shared_ptr<SGdiObject> CGdiObjectTable::Find(const void *handle, EGdiKind kind)
{
    // FindAny takes the lock itself; holding it here too would deadlock, as the mutex is not
    // recursive.
    auto object = FindAny(handle);
    if (object && object->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

bool CGdiObjectTable::Remove(const void *handle, EGdiKind kind)
{
    std::lock_guard lock(m_lock);
    auto it = m_state->objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // A stock object is refused here just like a stale handle or a wrong kind.
    if (it == m_state->objects.end() || it->second->kind != kind || it->second->stock) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    m_state->objects.erase(it);
    return true;
}
