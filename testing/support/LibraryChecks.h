#pragma once
// What the tests of a built client library ask of it from outside: one of its HRESULT functions
// called in a load of its own (as the installer calls DllRegisterServer), and a registry value as
// its registration left it.

#include "platform/registry/Registry.h"

#include <string>

namespace testing_support {

inline constexpr const char *kNoRegistryKey = "<missing>";
inline constexpr const char *kNoRegistryValue = "<no value>";

// Loads `library`, calls its export `name` (no arguments, an HRESULT) and frees it again; E_FAIL
// when the library or the export cannot be had.
HRESULT CallLibraryExport(const std::string &library, const char *name);
// A text value of a key below `root` (the default value for a null name); kNoRegistryKey without
// the key, kNoRegistryValue without the value.
std::string RegistryText(HKEY root, const std::string &path, const char *name = nullptr);

} // namespace testing_support
