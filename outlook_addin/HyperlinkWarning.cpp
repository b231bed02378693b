/*
 * Switches Office's hyperlink warning off and on again through one registry value per Office
 * version. The check writes 1 only where it is not there yet and reports whether it wrote; the
 * counterpart writes 0. Both work under the current user's key.
 */
#include "outlook_addin/HyperlinkWarning.h"

#include "platform/registry/Registry.h"

#include <string>

namespace {

constexpr const char *kValue = "DisableHyperlinkWarning";

// Major version 11 gives "Software\Microsoft\Office\11.0".
std::string OfficeKey(int major) { return "Software\\Microsoft\\Office\\" + std::to_string(major) + ".0"; }

bool WriteWarningValue(HKEY security, DWORD value)
{
    return RegSetValueExA(security, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

bool IsSwitchedOff(HKEY office)
{
    HKEY security = nullptr;
    if (RegOpenKeyExA(office, "Common\\Security", 0, KEY_ALL_ACCESS, &security) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const bool read = RegQueryValueExA(security, kValue, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) ==
                      ERROR_SUCCESS;
    RegCloseKey(security);
    // Type and size are checked as well because the query accepts data of any type that fits; a
    // longer value fails the query itself and so also counts as not switched off.
    return read && type == REG_DWORD && size == sizeof value && value == 1;
}

} // namespace

bool CheckHyperlinkWarningRegistryEntry(int outlookMajorVersion)
{
    HKEY office = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, OfficeKey(outlookMajorVersion).c_str(), 0, KEY_ALL_ACCESS, &office) !=
        ERROR_SUCCESS)
        return false;
    bool written = false;
    HKEY security = nullptr;
    // The Security key is created when absent, but the version's key above it was only opened, so
    // no key appears for an Office version that has none.
    if (!IsSwitchedOff(office) && RegCreateKeyExA(office, "Common\\Security", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                  KEY_ALL_ACCESS, nullptr, &security, nullptr) == ERROR_SUCCESS) {
        written = WriteWarningValue(security, 1);
        RegCloseKey(security);
    }
    RegCloseKey(office);
    return written;
}

void DeleteHyperlinkWarningRegistryEntry(int outlookMajorVersion)
{
    HKEY security = nullptr;
    const std::string path = OfficeKey(outlookMajorVersion) + "\\Common\\Security";
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &security) != ERROR_SUCCESS)
        return;
    // The value is written without being read first, so a 1 that stood there before the add-in ran
    // becomes 0 too.
    WriteWarningValue(security, 0);
    RegCloseKey(security);
}
