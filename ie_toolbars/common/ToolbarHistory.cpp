/*
 * Opens the History key under the user hive for each call and closes it again, so no handle is
 * kept between calls.
 */
#include "ie_toolbars/common/ToolbarHistory.h"

#include "core/RegistryUtils.h"

namespace toolbar_history {

int Read(const std::string &valueName, int defaultValue)
{
    HKEY key = nullptr;
    if (!CRegistryUtils::CreateKey(CRegistryUtils::kUserHive, key, kKey))
        return defaultValue;
    // Held in a local so that the key can be closed before returning.
    const int value = CRegistryUtils::ReadInt(key, valueName, defaultValue);
    CRegistryUtils::CloseKey(key);
    return value;
}

void Write(const std::string &valueName, int value)
{
    HKEY key = nullptr;
    if (!CRegistryUtils::CreateKey(CRegistryUtils::kUserHive, key, kKey))
        return;
    CRegistryUtils::WriteInt(key, valueName, value);
    CRegistryUtils::CloseKey(key);
}

} // namespace toolbar_history
