/*
 * Hands out one id per message name across the process and maps ids back to names. A single locked
 * registry holds both directions: lookup goes by the folded name, so spellings that differ in case
 * meet the same id, while the reverse map keeps the first caller's spelling.
 */
#include "platform/ui/RegisteredMessages.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, UINT> ids; // by upper-cased name
    std::unordered_map<UINT, std::string> names; // as first registered
    UINT next = kFirstRegisteredMessage;
};

// Made on first use, so a registration from a static initialiser elsewhere is safe.
Registry &TheRegistry()
{
    static Registry registry;
    return registry;
}

std::string FoldCase(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return name;
}

} // namespace

UINT RegisterWindowMessage(LPCSTR name)
{
    if (!name || !*name)
        return 0;
    Registry &registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    // The 0 is only a placeholder: below it becomes a real id, or the entry is erased so that no
    // name stays mapped to 0.
    auto [entry, added] = registry.ids.try_emplace(FoldCase(name), 0);
    if (added) {
        // Once 0xFFFF is handed out, next rests at 0x10000 and only names already known still get
        // an id.
        if (registry.next > kLastRegisteredMessage) {
            registry.ids.erase(entry);
            return 0;
        }
        entry->second = registry.next++;
        registry.names.emplace(entry->second, name);
    }
    return entry->second;
}

bool RegisteredMessageName(UINT id, std::string *name)
{
    Registry &registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    const auto found = registry.names.find(id);
    if (found == registry.names.end())
        return false;
    *name = found->second;
    return true;
}
