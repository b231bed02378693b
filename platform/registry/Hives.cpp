/*
 * Gives the paths of the two hive files and makes each store at its first use, from the function
 * that finds its path; the installer flag decides which machine store callers get.
 */
#include "platform/registry/Hives.h"

#include "platform/files/KnownFolders.h"

#include <atomic>

namespace platform::registry {

std::string MachineHiveFile()
{
    return MachineStateFolder() + "/registry.db";
}

std::string UserHiveFile()
{
    return UserConfigFolder() + "/qx-vistrel/registry.db";
}

namespace {

std::atomic<bool> g_installer{false};

} // namespace

void BecomeInstaller() { g_installer = true; }

bool IsInstaller() { return g_installer; }

CRegistryStore &MachineHive()
{
    // Read at every call, so a reference taken before BecomeInstaller stays the read-only store.
    if (g_installer)
        return InstallerMachineHive();
    static CRegistryStore store(MachineHiveFile, CRegistryStore::Mode::ReadOnly);
    return store;
}

CRegistryStore &UserHive()
{
    static CRegistryStore store(UserHiveFile, CRegistryStore::Mode::ReadWrite);
    return store;
}

CRegistryStore &InstallerMachineHive()
{
    static CRegistryStore store(MachineHiveFile, CRegistryStore::Mode::InstallerWrite);
    return store;
}

} // namespace platform::registry
