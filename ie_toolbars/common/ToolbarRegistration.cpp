/*
 * Writes and removes the browser's toolbar value for the band, and has the module register or
 * unregister its own entries. Registration sets the band's value first and returns only the
 * module's result. Removal notes the result of each registry step on the band's value and still
 * goes on to the module's entries.
 */
#include "ie_toolbars/common/ToolbarRegistration.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryRemoval.h"

#include <cstring>

namespace {

constexpr const char *kToolbarKey = "Software\\Microsoft\\Internet Explorer\\Toolbar";

// The type library's LIBID in braces, for the proxy's script.
std::map<std::string, std::string> LibidReplacement(const CComModule &module)
{
    // Without a type library the LIBID is replaced by empty text.
    const STypeLibrary *library = module.TypeLibrary();
    return {{"LIBID", library ? GuidToString(library->libid) : std::string()}};
}

} // namespace

HRESULT RegisterToolbarLibrary(CComModule &module, const std::string &bandClsid, const char *toolbarText,
                               const std::string &modulePath)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kToolbarKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        // The size of a REG_SZ value includes the closing zero: a text of 10 characters is written
        // as 11 bytes.
        if (toolbarText)
            RegSetValueExA(key, bandClsid.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(toolbarText),
                           static_cast<DWORD>(std::strlen(toolbarText) + 1));
        else
            RegSetValueExA(key, bandClsid.c_str(), 0, REG_BINARY, nullptr, 0);
        RegCloseKey(key);
    }
    return module.RegisterServer(modulePath, LibidReplacement(module));
}

HRESULT UnregisterToolbarLibrary(CComModule &module, const std::string &bandClsid,
                                 const std::string &modulePath)
{
    platform::registry::CRegistryRemoval band;
    HKEY key = nullptr;
    const LSTATUS open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kToolbarKey, 0, KEY_WRITE, &key);
    band.Note(open);
    if (open == ERROR_SUCCESS) {
        // Tried only when the key opened; the result of opening is already noted above, so either
        // step can decide band.Result().
        band.Note(RegDeleteValueA(key, bandClsid.c_str()));
        RegCloseKey(key);
    }
    // The module's entries go even when the band's value stays; the value's failure comes first.
    const HRESULT entries = module.UnregisterServer(modulePath, LibidReplacement(module));
    return FAILED(band.Result()) ? band.Result() : entries;
}
