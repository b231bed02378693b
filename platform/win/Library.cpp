/*
 * Maps the module calls onto dlopen, using the address where a module is mapped as its handle.
 * ModuleOfAddress yields that handle from an address inside the module, and BaseOf and
 * ProgramHandle each find such an address to give it. A load passes the injected failures first,
 * then the system-module table, then dlopen, and an ordinary library is counted in the shared
 * loader state so that FreeLibrary can balance it. One mutex guards that state and is held only
 * for access to the tables, never while a library is opened or closed.
 */
#include "platform/win/Library.h"

#include "platform/win/ActivationContext.h"
#include "platform/win/LibraryFaults.h"
#include "platform/win/TextConversion.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace {

// The system modules the system's code loads by name, and the platform library that holds the
// functions it takes from each.
struct SSystemModule {
    const char *name; // as ModuleKey gives it
    const char *library;
};
// Two rows name the same library, so they share one module handle, while each row caches it in its
// own slot.
constexpr SSystemModule kSystemModules[] = {
    {"kernel32", "libqx_platform_win.so"},
    {"oleacc", "libqx_platform_ole.so"},
    {"oleaut32", "libqx_platform_win.so"},
};
constexpr std::size_t kSystemModuleCount = std::size(kSystemModules);

struct SLoadedLibrary {
    void *handle;
    int count; // LoadLibrary calls not yet matched by FreeLibrary
};

struct SLoader {
    // Not recursive: code that holds it must not call a function that takes it, such as
    // IsLoadFailureInjected.
    std::mutex lock;
    std::map<HMODULE, SLoadedLibrary> loaded;
    HMODULE systemModules[kSystemModuleCount] = {};
    // Names in ModuleKey form, so a lookup must convert its name the same way.
    std::set<std::string> failures;
};

// Never destroyed: libraries may be freed while the process exits.
SLoader &Loader()
{
    static auto *loader = new SLoader;
    return *loader;
}

std::string_view FileNameOf(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A module name as names are compared: the file name, in lower case, without ".dll".
std::string ModuleKey(std::string_view name)
{
    std::string key(FileNameOf(name));
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    // The size test keeps a name that is just ".dll" from becoming empty; "OLEACC.DLL" turns into
    // "oleacc".
    if (key.size() > 4 && key.ends_with(".dll"))
        key.resize(key.size() - 4);
    return key;
}

// The row of a system module; a path never names one.
std::optional<std::size_t> SystemModuleIndex(std::string_view name)
{
    if (name.find('/') != std::string_view::npos)
        return std::nullopt;
    const std::string key = ModuleKey(name);
    for (std::size_t i = 0; i < kSystemModuleCount; ++i)
        if (key == kSystemModules[i].name)
            return i;
    return std::nullopt;
}

HMODULE BaseOf(void *handle)
{
    link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return nullptr;
    // l_ld points at the module's dynamic section, which lies inside its mapping, whereas l_addr
    // is only a load offset and can be 0 for a program linked at a fixed address.
    return ModuleOfAddress(map->l_ld);
}

HMODULE ProgramHandle()
{
    // The kernel passes the program's entry point in the auxiliary vector, an address inside the
    // program itself even when this code sits in a shared library.
    static const HMODULE program = ModuleOfAddress(reinterpret_cast<const void *>(getauxval(AT_ENTRY)));
    return program;
}

std::optional<std::string> PathOf(HMODULE module)
{
    char resolved[PATH_MAX];
    if (!module || module == ProgramHandle()) {
        const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof resolved);
        return length > 0 ? std::optional<std::string>(std::string(resolved, static_cast<std::size_t>(length)))
                          : std::nullopt;
    }
    Dl_info info{};
    // dladdr accepts any address inside a module, so the base is compared to refuse a pointer that
    // is not a handle.
    if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname)
        return std::nullopt;
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

// The platform library of a system module; loaded when `load` is set and it is not loaded yet.
// The loader keeps its reference: system modules stay for the life of the process.
HMODULE SystemModuleHandle(std::size_t index, bool load)
{
    auto &loader = Loader();
    {
        std::lock_guard lock(loader.lock);
        if (loader.systemModules[index])
            return loader.systemModules[index];
    }
    // The lock is free during dlopen. Two threads may both get this far, but they find the same
    // library and store the same handle.
    const char *library = kSystemModules[index].library;
    // RTLD_NOLOAD only returns a library that is already in the process, which is all a caller
    // without `load` may get.
    void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle && load)
        handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle && load) {
        // An installation keeps the platform libraries side by side.
        if (const auto here = PathOf(ModuleOfAddress(reinterpret_cast<const void *>(&LoadLibraryA))))
            handle = dlopen((here->substr(0, here->find_last_of('/') + 1) + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle)
        return nullptr;
    const HMODULE module = BaseOf(handle);
    std::lock_guard lock(loader.lock);
    loader.systemModules[index] = module;
    return module;
}

bool IsLoadFailureInjected(std::string_view name)
{
    auto &loader = Loader();
    std::lock_guard lock(loader.lock);
    return loader.failures.count(ModuleKey(name)) > 0;
}

HMODULE Fail(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

// A module loaded in the process (whatever loaded it) whose path or file name is `name`.
HMODULE FindLoadedModule(const std::string &name)
{
    // dl_iterate_phdr takes a plain function and one pointer, so the search criteria and the
    // result travel together in this struct.
    struct SSearch {
        std::string wanted;
        bool byPath;
        const void *found = nullptr;
    } search{name, name.find('/') != std::string::npos};
    if (search.byPath) {
        char resolved[PATH_MAX];
        if (!realpath(name.c_str(), resolved))
            return nullptr;
        search.wanted = resolved;
    } else {
        search.wanted = ModuleKey(name);
    }
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            auto &search = *static_cast<SSearch *>(data);
            if (!info->dlpi_name || !*info->dlpi_name || info->dlpi_phnum == 0)
                return 0;
            bool matches = false;
            if (search.byPath) {
                char resolved[PATH_MAX];
                matches = realpath(info->dlpi_name, resolved) && search.wanted == resolved;
            } else {
                matches = ModuleKey(info->dlpi_name) == search.wanted;
            }
            if (!matches)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                    // The load offset plus the segment's address is where the first loadable
                    // segment is mapped; the non-zero return ends the iteration.
                    search.found = reinterpret_cast<const void *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                    return 1;
                }
            return 0;
        },
        &search);
    return search.found ? ModuleOfAddress(search.found) : nullptr;
}

} // namespace

HMODULE ModuleOfAddress(const void *address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info))
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

extern "C" {

HMODULE LoadLibraryA(LPCSTR fileName)
{
    // Injected failures are tested before the system table, so a system module can be made to fail
    // even when it is already loaded.
    if (!fileName || !*fileName || IsLoadFailureInjected(fileName))
        return Fail(ERROR_MOD_NOT_FOUND);
    if (const auto system = SystemModuleIndex(fileName)) {
        const HMODULE module = SystemModuleHandle(*system, true);
        return module ? module : Fail(ERROR_MOD_NOT_FOUND);
    }
    void *handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    // A library whose base cannot be found has no handle to give out, so the reference just taken
    // is returned below.
    const HMODULE module = handle ? BaseOf(handle) : nullptr;
    if (!module) {
        if (handle)
            dlclose(handle);
        return Fail(ERROR_MOD_NOT_FOUND);
    }
    auto &loader = Loader();
    std::lock_guard lock(loader.lock);
    // A first load creates the entry with a count of 0; a repeated one finds it, since the same
    // library has the same base.
    auto &loaded = loader.loaded[module];
    loaded.handle = handle; // dlopen hands out one handle per library
    ++loaded.count;
    return module;
}

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    return fileName ? LoadLibraryA(Utf16ToUtf8(fileName).c_str()) : Fail(ERROR_MOD_NOT_FOUND);
}

// The activation-context functions while a test has made them missing.
static bool HiddenExport(LPCSTR procName)
{
    // Only the Missing state hides anything. `procName` must be a real string here; GetProcAddress
    // has already refused null and numbers.
    if (platform::ActivationContexts() != platform::EActivationContexts::Missing)
        return false;
    for (const char *name : {"CreateActCtxA", "ActivateActCtx", "DeactivateActCtx", "ReleaseActCtx"})
        if (std::strcmp(procName, name) == 0)
            return true;
    return false;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    // Exports are found by name only: a number (an ordinal) names nothing here.
    if (!procName || reinterpret_cast<std::uintptr_t>(procName) <= 0xFFFF) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // PathOf reads null as the program, so null is kept out here and ends as ERROR_MOD_NOT_FOUND.
    const auto path = module ? PathOf(module) : std::nullopt;
    void *handle = nullptr;
    if (module == ProgramHandle())
        handle = dlopen(nullptr, RTLD_LAZY);
    else if (path)
        handle = dlopen(path->c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void *symbol = HiddenExport(procName) ? nullptr : dlsym(handle, procName);
    // Gives back only the reference taken above; the module stays mapped through the references of
    // whoever loaded it, so `symbol` remains usable.
    dlclose(handle);
    // dlsym also searches the libraries the module uses; only the module's own exports count.
    if (!symbol || ModuleOfAddress(symbol) != module) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    auto &loader = Loader();
    void *handle = nullptr;
    {
        std::lock_guard lock(loader.lock);
        // Unfilled slots are null, so without the test of `module` a null handle could match one
        // and return TRUE.
        if (module && std::find(std::begin(loader.systemModules), std::end(loader.systemModules), module) !=
                          std::end(loader.systemModules))
            return TRUE;
        auto found = loader.loaded.find(module);
        if (found == loader.loaded.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // After two loads the first call leaves a count of 1 and the second removes the entry;
        // each closes once, matching the two dlopen calls.
        handle = found->second.handle;
        if (--found->second.count == 0)
            loader.loaded.erase(found);
    }
    // Outside the lock: the library's finalisers may load or free libraries themselves.
    dlclose(handle);
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    if (!moduleName)
        return ProgramHandle();
    if (const auto system = SystemModuleIndex(moduleName)) {
        const HMODULE module = SystemModuleHandle(*system, false);
        return module ? module : Fail(ERROR_MOD_NOT_FOUND);
    }
    const HMODULE module = *moduleName ? FindLoadedModule(moduleName) : nullptr;
    return module ? module : Fail(ERROR_MOD_NOT_FOUND);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    const auto path = PathOf(module);
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // For a 10-byte path and a size of 5, 4 bytes and the zero are written and 5 is returned; with
    // a size of 11 the path fits and 10 is returned.
    const std::size_t copied = std::min<std::size_t>(path->size(), size - 1);
    std::memcpy(fileName, path->data(), copied);
    fileName[copied] = '\0';
    if (copied < path->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return static_cast<DWORD>(copied);
}

} // extern "C"

namespace platform {

void InjectLibraryLoadFailure(const std::string &moduleName)
{
    auto &loader = Loader();
    std::lock_guard lock(loader.lock);
    loader.failures.insert(ModuleKey(moduleName));
}

void ClearLibraryLoadFailures()
{
    auto &loader = Loader();
    std::lock_guard lock(loader.lock);
    loader.failures.clear();
}

} // namespace platform
