/*
 * Keeps a process-wide map from module handles to resource tables and strings, and answers
 * resource and string lookups from it. A registration adds its module and its destructor removes
 * it; lookups find the handle under one lock. FindResource returns the address of a table entry as
 * its HRSRC, LoadResource and SizeofResource search the module's table for that address again, and
 * LockResource passes the data pointer through. The string loaders copy the text while the lock is
 * held.
 */
#include "platform/resources/Resources.h"

#include "platform/win/TextConversion.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <strings.h>

namespace {

struct SModule {
    const SResourceTable *table = nullptr;
    const IModuleStrings *strings = nullptr;
};

struct SModules {
    std::mutex lock;
    std::map<std::uintptr_t, SModule> modules; // by handle
    // Only ever grows, so a stale handle cannot name a later module. The first handle is 0x410000,
    // as the step is added before use.
    std::uintptr_t nextHandle = 0x400000;
};

SModules &Modules()
{
    // Never destroyed: registrations held in static objects remove themselves at process exit and
    // still need the lock and the map then.
    static auto *modules = new SModules;
    return *modules;
}

// A number given as MAKEINTRESOURCE or as "#123".
std::optional<std::uint16_t> NumberOf(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(name));
    if (name[0] != '#')
        return std::nullopt;
    char *end = nullptr;
    const unsigned long number = std::strtoul(name + 1, &end, 10);
    // Rejects "#" alone, trailing characters and values beyond 16 bits: "#148" gives 148, while
    // "#14x" and "#70000" give nothing.
    if (end == name + 1 || *end != '\0' || number > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(number);
}

bool TypeMatches(const SResourceEntry &entry, LPCSTR type)
{
    // A numeric type never matches an entry that has a type name, whatever its typeId holds.
    if (auto number = NumberOf(type))
        return !entry.typeName && entry.typeId == *number;
    return entry.typeName && strcasecmp(entry.typeName, type) == 0;
}

const SResourceTable *TableOf(HMODULE module, bool &known)
{
    std::lock_guard lock(Modules().lock);
    auto it = Modules().modules.find(reinterpret_cast<std::uintptr_t>(module));
    // Tells an unknown handle from a registered module without a table, as both return null.
    known = it != Modules().modules.end();
    return known ? it->second.table : nullptr;
}

// Runs `copy` on the text of string `id` of `module` under the lock, so that a module that goes
// meanwhile is never read; 0 when there is no such text.
template <class Copy> int WithString(HMODULE module, UINT id, Copy copy)
{
    std::lock_guard lock(Modules().lock);
    auto it = Modules().modules.find(reinterpret_cast<std::uintptr_t>(module));
    const std::string *text = it == Modules().modules.end() || !it->second.strings ? nullptr
                                                                                     : it->second.strings->FindString(id);
    return text ? copy(*text) : 0;
}

// The entry `resource` names in `module`'s table, or null.
const SResourceEntry *EntryOf(HMODULE module, HRSRC resource)
{
    bool known = false;
    const SResourceTable *table = TableOf(module, known);
    if (!table)
        return nullptr;
    // Compared by address only, so a handle that belongs to another module is not dereferenced.
    for (std::size_t i = 0; i < table->count; ++i)
        if (reinterpret_cast<const void *>(&table->entries[i]) == resource)
            return &table->entries[i];
    return nullptr;
}

} // namespace

CResourceModuleRegistration::CResourceModuleRegistration(const SResourceTable *table, const IModuleStrings *strings)
{
    std::lock_guard lock(Modules().lock);
    Modules().nextHandle += 0x10000;
    Modules().modules[Modules().nextHandle] = SModule{table, strings};
    m_handle = reinterpret_cast<HINSTANCE>(Modules().nextHandle);
}

CResourceModuleRegistration::~CResourceModuleRegistration()
{
    std::lock_guard lock(Modules().lock);
    Modules().modules.erase(reinterpret_cast<std::uintptr_t>(m_handle));
}

BOOL SetModuleStrings(HMODULE module, const IModuleStrings *strings)
{
    std::lock_guard lock(Modules().lock);
    auto it = Modules().modules.find(reinterpret_cast<std::uintptr_t>(module));
    if (it == Modules().modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    it->second.strings = strings;
    return TRUE;
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // An unknown module or id thus leaves an empty text, not the buffer's old content.
    buffer[0] = '\0';
    return WithString(module, id, [&](const std::string &text) {
        return static_cast<int>(CopyWholeCharacters(text, buffer, static_cast<std::size_t>(size)));
    });
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = u'\0';
    return WithString(module, id, [&](const std::string &text) {
        return static_cast<int>(CopyWholeCharacters(Utf8ToUtf16(text), buffer, static_cast<std::size_t>(size)));
    });
}

std::string LoadModuleString(HINSTANCE module, UINT id)
{
    std::string result;
    // The text is copied whole under the lock, because the module may go once it is released; the
    // returned 1 is ignored.
    WithString(module, id, [&](const std::string &text) {
        result = text;
        return 1;
    });
    return result;
}

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type)
{
    bool known = false;
    const SResourceTable *table = TableOf(module, known);
    if (!known || !name || !type) {
        SetLastError(known ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Entries are keyed by number, so a name such as "LOGO" has no id and ends in the name error
    // when the type exists.
    const std::optional<std::uint16_t> id = NumberOf(name);
    bool typeFound = false;
    for (std::size_t i = 0; table && i < table->count; ++i) {
        const SResourceEntry &entry = table->entries[i];
        if (!TypeMatches(entry, type))
            continue;
        typeFound = true;
        if (id && entry.id == *id)
            return reinterpret_cast<HRSRC>(const_cast<SResourceEntry *>(&entry));
    }
    // A module registered with strings only has no table and so gets the type error.
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const SResourceEntry *entry = EntryOf(module, resource);
    if (!entry) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return const_cast<unsigned char *>(entry->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const SResourceEntry *entry = EntryOf(module, resource);
    return entry ? static_cast<DWORD>(entry->size) : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }
