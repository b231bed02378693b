/*
 * Plays the part of a MAPI loader for tests: it writes a mail client's library path into the
 * machine hive, reads it back and resolves the library's functions by export name. Registration
 * goes through registry text, while reading uses the registry API directly and expands environment
 * variables when the value's type asks for it. A CProviderLibrary keeps the library loaded as long
 * as its function pointers may be used. What the library counted can be taken from its export in
 * this process or from the last line of its record.
 */
#include "testing/mapi_provider/ProviderLibrary.h"

#include "platform/files/KnownFolders.h"
#include "platform/outlook/OutlookContactStore.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryText.h"
#include "platform/win/Environment.h"
#include "platform/win/Library.h"

#include <fstream>

namespace testing_mapi {
namespace {

// Ends in a backslash so that a client name can be appended directly.
constexpr const char *kMailClients = "SOFTWARE\\Clients\\Mail\\";

// %NAME% becomes the variable's value, as a loader expands a REG_EXPAND_SZ path.
std::string ExpandEnvironment(const std::string &text)
{
    // With no buffer the call returns the size needed, the terminating null included. If %X% is
    // C:\m, the text %X%\a.dll needs 11, and the final resize leaves the 10 characters of
    // C:\m\a.dll.
    const DWORD size = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
    std::string expanded(size, '\0');
    // A second result that differs from the first means that the call failed or the variable
    // changed in between; the text then comes back unexpanded.
    if (size == 0 || ExpandEnvironmentStringsA(text.c_str(), expanded.data(), size) != size)
        return text;
    expanded.resize(size - 1);
    return expanded;
}

// Puts a backslash before each backslash and quote, as a quoted value in registry text needs:
// C:\m.dll becomes C:\\m.dll.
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
    // The first query fetches only type and size, so a value that is no text is turned away before
    // its data is read.
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size) != ERROR_SUCCESS)
        return {};
    // Registry text may be stored with or without its terminating null; cutting at the first null,
    // or taking everything when there is none, handles both.
    return data.substr(0, data.find('\0'));
}

} // namespace

std::string ProviderPath() { return QX_MAPI_PROVIDER; }
std::string ProviderWithoutAdminPath() { return QX_MAPI_PROVIDER_WITHOUT_ADMIN; }
std::string WalkProgramPath() { return QX_MAPI_WALK; }

bool RegisterMailClient(const std::string &client, const std::string &path, const std::string &valueName,
                        bool expandable)
{
    // For client X, path C:\m.dll and expandable true this gives the section
    // [HKLM\SOFTWARE\Clients\Mail\X] and the line "DLLPathEx"=expand:"C:\\m.dll".
    const std::string text = std::string("[HKLM\\") + kMailClients + client + "]\n\"" + valueName + "\"=" +
                             (expandable ? "expand:" : "") + "\"" + Escaped(path) + "\"\n";
    return platform::registry::ImportRegistryText(text);
}

std::string RegisteredLibraryPath(const std::string &client)
{
    HKEY key = nullptr;
    // KEY_WOW64_64KEY selects the 64-bit view of the hive, whatever the bitness of the caller.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kMailClients + client).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return {};
    DWORD type = REG_NONE;
    // An empty DLLPathEx counts as missing. The second read overwrites `type`, so the check for
    // expansion below goes by the value whose path is returned.
    std::string path = ReadText(key, "DLLPathEx", type);
    if (path.empty())
        path = ReadText(key, "DLLPath", type);
    RegCloseKey(key);
    return type == REG_EXPAND_SZ ? ExpandEnvironment(path) : path;
}

CProviderLibrary::CProviderLibrary(const std::string &path)
{
    m_library.Load(path);
    // The exports are untyped, so each cast must match the real signature. The pointers hold only
    // while m_library keeps the library loaded.
    Initialize = reinterpret_cast<LPMAPIINITIALIZE>(Function("MAPIInitialize"));
    Uninitialize = reinterpret_cast<LPMAPIUNINITIALIZE>(Function("MAPIUninitialize"));
    AdminProfiles = reinterpret_cast<LPMAPIADMINPROFILES>(Function("MAPIAdminProfiles"));
    LogonEx = reinterpret_cast<LPMAPILOGONEX>(Function("MAPILogonEx"));
    FreeBuffer = reinterpret_cast<LPMAPIFREEBUFFER>(Function("MAPIFreeBuffer"));
}

bool CProviderLibrary::Usable() const { return Initialize && Uninitialize && AdminProfiles && LogonEx && FreeBuffer; }

void *CProviderLibrary::Function(const char *name) const { return m_library.Function(name); }

mapi_provider::SMapiAccounting CProviderLibrary::Accounting() const
{
    using Export = const char *(*)();
    const auto accounting = reinterpret_cast<Export>(Function("QxMapiProviderAccounting"));
    if (!accounting)
        return {};
    // A library without the export and a text that does not parse both give the default
    // accounting.
    return mapi_provider::ParseMapiAccounting(accounting()).value_or(mapi_provider::SMapiAccounting{});
}

std::string UnbalancedLastScan()
{
    const std::vector<std::string> records = ProviderFiles().Records();
    if (records.empty())
        return "no accounting recorded";
    const auto accounting = mapi_provider::ParseMapiAccounting(records.back());
    // A record that does not parse is returned as it stands, so it counts as unbalanced.
    return accounting && accounting->Balanced() && accounting->freeErrors == 0 ? std::string() : records.back();
}

// GetModuleHandleA adds no reference, so asking does not keep the library loaded.
bool IsLibraryLoaded(const std::string &path) { return GetModuleHandleA(path.c_str()) != nullptr; }

standin::CStandInFiles ProviderFiles() { return standin::CStandInFiles("mapi"); }

void WriteLayout(const std::vector<std::string> &lines)
{
    const std::string path = platform::outlook::MapiLayoutPath();
    // An ofstream creates no folders, so the part of the path before the last slash is made first.
    platform::CreateFolderTree(path.substr(0, path.rfind('/')));
    std::ofstream file(path, std::ios::trunc);
    for (const std::string &line : lines)
        file << line << '\n';
}

} // namespace testing_mapi
