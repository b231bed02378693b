/*
 * Keeps a process-wide list of registry faults and one write hook. Injected faults are stored in a
 * normal form, and a query folds its own path and value name the same way, so matching is plain
 * string comparison. One mutex guards the list; the hook is a separate atomic and takes no lock.
 */
#include "platform/registry/RegistryFaults.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace platform::registry {
namespace {

struct Fault {
    HKEY root;
    std::string path; // lower case, names joined by "\"
    RegistryFault kind;
    std::optional<std::string> valueName; // lower case
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

std::string Canonical(const KeyPath &path)
{
    std::string joined;
    for (const std::string &name : path)
        joined += (joined.empty() ? "" : "\\") + name;
    return Lower(joined);
}

std::mutex &FaultLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Fault> &Faults()
{
    static std::vector<Fault> faults;
    return faults;
}

std::atomic<RegistryWriteHook> g_writeHook{nullptr};

} // namespace

void InjectRegistryFault(HKEY root, const std::string &keyPath, RegistryFault fault,
                         std::optional<std::string> valueName)
{
    KeyPath path;
    std::size_t start = 0;
    // Empty names are dropped: "\A\\B\" gives A and B. When no separator is left, find returns
    // npos, which min cuts to the length, so the loop ends after that name.
    while (start < keyPath.size()) {
        const std::size_t end = std::min(keyPath.find('\\', start), keyPath.size());
        if (end > start)
            path.push_back(keyPath.substr(start, end - start));
        start = end + 1;
    }
    if (valueName)
        valueName = Lower(*valueName);
    std::lock_guard<std::mutex> guard(FaultLock());
    Faults().push_back({root, Canonical(path), fault, std::move(valueName)});
}

void ClearRegistryFaults()
{
    std::lock_guard<std::mutex> guard(FaultLock());
    Faults().clear();
}

bool IsRegistryFaultInjected(HKEY root, const KeyPath &path, RegistryFault fault,
                             const std::string *valueName)
{
    std::lock_guard<std::mutex> guard(FaultLock());
    if (Faults().empty())
        return false;
    const std::string key = Canonical(path);
    // A fault without a value name matches whatever `valueName` is, null included; one with a name
    // needs a non-null, equal name.
    return std::any_of(Faults().begin(), Faults().end(), [&](const Fault &entry) {
        return entry.root == root && entry.kind == fault && entry.path == key &&
               (!entry.valueName || (valueName && *entry.valueName == Lower(*valueName)));
    });
}

void SetRegistryWriteHook(RegistryWriteHook hook) { g_writeHook = hook; }

void AfterRegistryWrite()
{
    // Loaded once, so a hook removed between test and call cannot become a null call.
    if (const RegistryWriteHook hook = g_writeHook.load())
        hook();
}

} // namespace platform::registry
