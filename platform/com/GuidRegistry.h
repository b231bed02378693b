#pragma once
// A process-wide table of values by GUID, safe for any thread (the layer's registries of type
// libraries, interface tables, record descriptions and proxy classes).

#include "platform/com/ComTypes.h"

#include <mutex>
#include <unordered_map>

template <class T> class CGuidRegistry {
public:
    void Add(REFGUID guid, T value)
    {
        std::lock_guard lock(m_lock);
        m_values[guid] = value;
    }
    // The value registered for `guid`, or a value-initialised T.
    T Find(REFGUID guid)
    {
        std::lock_guard lock(m_lock);
        const auto found = m_values.find(guid);
        return found == m_values.end() ? T{} : found->second;
    }

private:
    std::mutex m_lock;
    std::unordered_map<GUID, T> m_values;
};
