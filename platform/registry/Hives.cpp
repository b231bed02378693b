#include "platform/registry/Hives.h"

#include "platform/files/KnownFolders.h"

namespace platform::registry {

std::string MachineHiveFile()
{
    return MachineStateFolder() + "/registry.db";
}

std::string UserHiveFile()
{
    return UserConfigFolder() + "/qx-vistrel/registry.db";
}

CRegistryStore &MachineHive()
{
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
