/*
 * Calls one export of a library loaded just for that, and reads one registry value as text, with
 * failures turned into return values.
 */
#include "testing/support/LibraryChecks.h"

#include "platform/win/Library.h"

namespace testing_support {

HRESULT CallLibraryExport(const std::string &library, const char *name)
{
    const HMODULE module = LoadLibraryA(library.c_str());
    if (!module)
        return E_FAIL;
    const auto function = GetProcAddressAs<HRESULT (*)()>(module, name);
    // The call has to be over before FreeLibrary, which may unmap the function's code.
    const HRESULT hr = function ? function() : E_FAIL;
    FreeLibrary(module);
    return hr;
}

std::string RegistryText(HKEY root, const std::string &path, const char *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return kNoRegistryKey;
    char buffer[512] = {};
    // One byte of the zeroed buffer is held back, so a text of up to 511 bytes ends in a zero even
    // when it was stored without one.
    DWORD size = sizeof buffer - 1, type = 0;
    const LONG status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(buffer) : std::string(kNoRegistryValue);
}

} // namespace testing_support
