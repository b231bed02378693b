#pragma once
// A process-wide table of declarations by GUID, each registered by a module (ModuleRegistrations.h):
// the first module's declaration serves, other modules' identical ones are counted behind it, a
// differing one is refused and logged. Safe for any thread.

#include "platform/com/ComTypes.h"
#include "platform/com/ModuleRegistrations.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

template <class T> class CModuleRegistry final : public IModuleRegistrations {
public:
    using SameFunction = bool (*)(const T &, const T &);
    using NameFunction = const char *(*)(const T &);

    // `kind` names the declarations in the log ("interface table").
    CModuleRegistry(const char *kind, SameFunction same, NameFunction name) : m_kind(kind), m_same(same), m_name(name)
    {
        AddModuleRegistrations(this);
    }

    // False when a differing declaration of `guid` is registered already.
    bool Add(REFGUID guid, HMODULE module, T value)
    {
        HMODULE servingModule = nullptr;
        {
            std::lock_guard lock(m_lock);
            auto &entries = m_entries[guid];
            if (entries.empty() || m_same(entries.front().value, value)) {
                bool known = false;
                for (const auto &entry : entries)
                    known = known || entry.module == module;
                if (!known)
                    entries.push_back({module, value});
                return true;
            }
            servingModule = entries.front().module;
        }
        std::fprintf(stderr, "[com] %s %s %s of %s differs from the one of %s: refused, the first stays\n", m_kind,
                     m_name(value), GuidToString(guid).c_str(), PathOf(module).c_str(), PathOf(servingModule).c_str());
        return false;
    }

    // The serving declaration of `guid`, or a value-initialised T.
    T Find(REFGUID guid)
    {
        std::lock_guard lock(m_lock);
        const auto found = m_entries.find(guid);
        return found == m_entries.end() ? T{} : found->second.front().value;
    }

    void Withdraw(HMODULE module) override
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            std::erase_if(it->second, [module](const SEntry &entry) { return entry.module == module; });
            it = it->second.empty() ? m_entries.erase(it) : std::next(it);
        }
    }

private:
    struct SEntry {
        HMODULE module;
        T value;
    };

    static std::string PathOf(HMODULE module)
    {
        char path[4096];
        return GetModuleFileNameA(module, path, sizeof path) ? path : "an unknown module";
    }

    const char *const m_kind;
    const SameFunction m_same;
    const NameFunction m_name;
    std::mutex m_lock;
    std::unordered_map<GUID, std::vector<SEntry>> m_entries; // never empty vectors
};
