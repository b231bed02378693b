/*
 * Opens the library with dlopen and sorts the names of the export table into those it exports
 * itself, kept with their addresses, and those it lacks. Load must succeed before Call, which uses
 * these addresses and the SysFreeString found by Load. RegisterServer stands apart, with a handle
 * it opens and closes itself.
 */
#include "hosts/firefox/FirefoxLibrary.h"

#include "platform/win/Library.h"

#include <dlfcn.h>
#include <link.h>

namespace firefox_host {
namespace {

// The module an address lies in, to tell the library's own exports from those of the libraries
// it uses, which dlsym also finds.
const void *BaseOf(const void *address)
{
    Dl_info info{};
    return address && dladdr(address, &info) ? info.dli_fbase : nullptr;
}

// `name` when the library itself exports it.
void *OwnSymbol(void *handle, const char *name)
{
    link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return nullptr;
    void *symbol = dlsym(handle, name);
    // l_ld points to the library's own dynamic section, so its module base identifies the library;
    // a symbol from a dependency has another base.
    return symbol && BaseOf(symbol) == BaseOf(map->l_ld) ? symbol : nullptr;
}

} // namespace

std::optional<HRESULT> CFirefoxLibrary::RegisterServer(const std::string &path)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW);
    if (!handle)
        return std::nullopt;
    // Stays empty when the library has no such export, as when it cannot be loaded; a registration
    // that ran and failed gives its HRESULT instead.
    std::optional<HRESULT> result;
    if (void *symbol = OwnSymbol(handle, "DllRegisterServer"))
        result = reinterpret_cast<HRESULT (*)()>(symbol)();
    dlclose(handle);
    return result;
}

CFirefoxLibrary::~CFirefoxLibrary() { Unload(); }

bool CFirefoxLibrary::Load(const std::string &path, std::string &error)
{
    // A script takes SysFreeString from the system's automation library, whatever it loads.
    m_freeString = GetProcAddressAs<void (*)(BSTR)>(LoadLibraryA("OLEAUT32.DLL"), "SysFreeString");
    if (!m_freeString) {
        error = "SysFreeString cannot be found";
        return false;
    }
    m_handle = dlopen(path.c_str(), RTLD_NOW);
    if (!m_handle) {
        const char *reason = dlerror();
        error = path + " cannot be loaded: " + (reason ? reason : "unknown reason");
        return false;
    }
    m_path = path;
    for (const SExport &exported : Exports()) {
        if (void *symbol = OwnSymbol(m_handle, std::string(exported.name).c_str()))
            m_symbols[exported.name] = symbol;
        else
            m_missing.emplace_back(exported.name);
    }
    return true;
}

SCallResult CFirefoxLibrary::Call(const SExport &exported, const std::vector<SArgument> &arguments) const
{
    // Needs an export that Load found and whose `call` is not null.
    return exported.call(m_symbols.at(exported.name), arguments, SCallFrame{m_freeString});
}

bool CFirefoxLibrary::Unload()
{
    if (!m_handle)
        return true;
    dlclose(m_handle);
    m_handle = nullptr;
    m_symbols.clear();
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is still resident. That
    // handle counts as a reference, so it is closed at once.
    void *still = dlopen(m_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still)
        dlclose(still);
    return still == nullptr;
}

} // namespace firefox_host
