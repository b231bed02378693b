#pragma once
// Where the two hive files live, and the stores of this process that use them. Both follow the
// state root (platform/files/KnownFolders.h): tests and demos get hives of their own.

#include "platform/registry/RegistryStore.h"

#include <string>

namespace platform::registry {

// <machine state folder>/registry.db
std::string MachineHiveFile();
// <user config folder>/qx-vistrel/registry.db
std::string UserHiveFile();

// The machine hive as product code sees it: read-only, unless this process is the installer step.
CRegistryStore &MachineHive();
CRegistryStore &UserHive();
// The machine hive with write access: only for the installer step (RegistryText.h).
CRegistryStore &InstallerMachineHive();

// Makes this process the installer step (qx-registry-seed register): from now on the machine hive
// is writable through the registry functions and HKEY_CLASSES_ROOT is the machine's classes only.
// Nothing else in the process may have used the registry before.
void BecomeInstaller();
bool IsInstaller();

} // namespace platform::registry
