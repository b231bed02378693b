#include "testing/mapi_provider/ProviderLibrary.h"

#include "platform/files/KnownFolders.h"
#include "platform/outlook/OutlookContactStore.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryText.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

namespace testing_mapi {
namespace {

constexpr const char *kMailClients = "SOFTWARE\\Clients\\Mail\\";

// How a loader loads a library, takes its functions and expands a path. This is the one place
// for it here, until the platform offers LoadLibraryW, GetProcAddress, FreeLibrary and
// ExpandEnvironmentStringsW.
void *LoadModule(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void *ModuleFunction(void *module, const char *name) { return module ? dlsym(module, name) : nullptr; }
void FreeModule(void *module)
{
    if (module)
        dlclose(module);
}
bool IsModuleLoaded(const std::string &path)
{
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    FreeModule(module);
    return module != nullptr;
}
// %NAME% becomes the variable's value; an unknown name stays as it is written.
std::string ExpandEnvironment(const std::string &text)
{
    std::string expanded;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
        if (close == std::string::npos) {
            expanded += text.substr(at);
            break;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
        expanded += text.substr(at, open - at) + (value ? std::string(value) : text.substr(open, close - open + 1));
        at = close + 1;
    }
    return expanded;
}

std::string Escaped(const std::string &text)
{
    std::string escaped;
    for (const char c : text)
        escaped += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    return escaped;
}

// A text value of the key, its type in `type`; "" when it is no text.
std::string ReadText(HKEY key, const char *name, DWORD &type)
{
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size) != ERROR_SUCCESS)
        return {};
    return data.substr(0, data.find('\0'));
}

} // namespace

std::string ProviderPath() { return QX_MAPI_PROVIDER; }
std::string ProviderWithoutAdminPath() { return QX_MAPI_PROVIDER_WITHOUT_ADMIN; }
std::string WalkProgramPath() { return QX_MAPI_WALK; }

bool RegisterMailClient(const std::string &client, const std::string &path, const std::string &valueName,
                        bool expandable)
{
    const std::string text = std::string("[HKLM\\") + kMailClients + client + "]\n\"" + valueName + "\"=" +
                             (expandable ? "expand:" : "") + "\"" + Escaped(path) + "\"\n";
    return platform::registry::ImportRegistryText(text);
}

std::string RegisteredLibraryPath(const std::string &client)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kMailClients + client).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return {};
    DWORD type = REG_NONE;
    std::string path = ReadText(key, "DLLPathEx", type);
    if (path.empty())
        path = ReadText(key, "DLLPath", type);
    RegCloseKey(key);
    return type == REG_EXPAND_SZ ? ExpandEnvironment(path) : path;
}

CProviderLibrary::CProviderLibrary(const std::string &path) : m_module(LoadModule(path))
{
    Initialize = reinterpret_cast<LPMAPIINITIALIZE>(Function("MAPIInitialize"));
    Uninitialize = reinterpret_cast<LPMAPIUNINITIALIZE>(Function("MAPIUninitialize"));
    AdminProfiles = reinterpret_cast<LPMAPIADMINPROFILES>(Function("MAPIAdminProfiles"));
    LogonEx = reinterpret_cast<LPMAPILOGONEX>(Function("MAPILogonEx"));
    FreeBuffer = reinterpret_cast<LPMAPIFREEBUFFER>(Function("MAPIFreeBuffer"));
}

CProviderLibrary::~CProviderLibrary() { FreeModule(m_module); }

bool CProviderLibrary::Usable() const { return Initialize && Uninitialize && AdminProfiles && LogonEx && FreeBuffer; }

void *CProviderLibrary::Function(const char *name) const { return ModuleFunction(m_module, name); }

mapi_provider::SMapiAccounting CProviderLibrary::Accounting() const
{
    using Export = const char *(*)();
    const auto accounting = reinterpret_cast<Export>(Function("QxMapiProviderAccounting"));
    if (!accounting)
        return {};
    return mapi_provider::ParseMapiAccounting(accounting()).value_or(mapi_provider::SMapiAccounting{});
}

bool IsLibraryLoaded(const std::string &path) { return IsModuleLoaded(path); }

standin::CStandInFiles ProviderFiles() { return standin::CStandInFiles("mapi"); }

void WriteLayout(const std::vector<std::string> &lines)
{
    const std::string path = platform::outlook::MapiLayoutPath();
    platform::CreateFolderTree(path.substr(0, path.rfind('/')));
    std::ofstream file(path, std::ios::trunc);
    for (const std::string &line : lines)
        file << line << '\n';
}

} // namespace testing_mapi
