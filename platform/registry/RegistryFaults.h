#pragma once
// Test seam: makes chosen registry calls of this process fail with ERROR_ACCESS_DENIED, so that
// the fallbacks of their callers for failed opens and writes can be exercised. Faults name a key
// by its root (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT) and its path below
// it; paths compare without regard to ASCII case. A write hook lets a test stop the process
// between two writes to a hive, to see what a crash at that moment leaves.

#include "platform/registry/Registry.h"

#include <optional>
#include <string>

namespace platform::registry {

enum class RegistryFault {
    Open,  // RegOpenKeyEx and RegCreateKeyEx of the key
    Write, // RegSetValueEx and RegDeleteValue through a handle of the key (of one value, when a
           // value name is given), RegDeleteKey and RegDeleteTree of the key
};

void InjectRegistryFault(HKEY root, const std::string &keyPath, RegistryFault fault,
                         std::optional<std::string> valueName = std::nullopt);
void ClearRegistryFaults();

// Asked by the registry calls. `valueName` is null for an operation on the key itself.
bool IsRegistryFaultInjected(HKEY root, const KeyPath &path, RegistryFault fault,
                             const std::string *valueName);

// Called after every write to a hive of this process (a key created or deleted, a value set or
// deleted; done or failed), with the hive's lock held: it must not use the registry. Null
// removes it.
using RegistryWriteHook = void (*)();
void SetRegistryWriteHook(RegistryWriteHook hook);
// Asked by the hives after each write.
void AfterRegistryWrite();

} // namespace platform::registry
