#pragma once
// The Firefox library as the extension's script holds it: opened by path, every export of the
// extension's table looked up by name, and the system's SysFreeString taken by name for the
// text results. Its calls run on the caller's thread.

#include "hosts/firefox/FirefoxExports.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace firefox_host {

class CFirefoxLibrary {
public:
    // Registers `path` through its own DllRegisterServer in a load of its own, as the installer
    // does; none when it cannot be loaded or has no DllRegisterServer.
    static std::optional<HRESULT> RegisterServer(const std::string &path);

    CFirefoxLibrary() = default;
    ~CFirefoxLibrary();
    CFirefoxLibrary(const CFirefoxLibrary &) = delete;
    CFirefoxLibrary &operator=(const CFirefoxLibrary &) = delete;

    // Opens `path` (dlopen, RTLD_NOW) and looks up each export; false with `error` when either
    // the library or SysFreeString cannot be had.
    bool Load(const std::string &path, std::string &error);
    bool IsLoaded() const { return m_handle != nullptr; }
    // The exports of the table that the library lacks, in the table's order.
    const std::vector<std::string> &Missing() const { return m_missing; }
    bool Has(const SExport &exported) const { return m_symbols.count(exported.name) > 0; }
    // Calls a present export; a text result is freed with the SysFreeString found by name.
    SCallResult Call(const SExport &exported, const std::vector<SArgument> &arguments) const;
    void (*FreeString() const)(BSTR) { return m_freeString; }
    // Closes the library; true when it has left the process (nothing else holds it).
    bool Unload();

private:
    void *m_handle = nullptr;
    std::string m_path;
    std::map<std::string_view, void *> m_symbols;
    std::vector<std::string> m_missing;
    void (*m_freeString)(BSTR) = nullptr;
};

} // namespace firefox_host
