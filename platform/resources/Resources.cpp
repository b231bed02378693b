#include "platform/resources/Resources.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <strings.h>

namespace {

struct SModules {
    std::mutex lock;
    std::map<std::uintptr_t, const SResourceTable *> tables; // handle -> table (null: none)
    std::uintptr_t nextHandle = 0x400000;
};

SModules &Modules()
{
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
    if (end == name + 1 || *end != '\0' || number > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(number);
}

bool TypeMatches(const SResourceEntry &entry, LPCSTR type)
{
    if (auto number = NumberOf(type))
        return !entry.typeName && entry.typeId == *number;
    return entry.typeName && strcasecmp(entry.typeName, type) == 0;
}

const SResourceTable *TableOf(HMODULE module, bool &known)
{
    std::lock_guard lock(Modules().lock);
    auto it = Modules().tables.find(reinterpret_cast<std::uintptr_t>(module));
    known = it != Modules().tables.end();
    return known ? it->second : nullptr;
}

// The entry `resource` names in `module`'s table, or null.
const SResourceEntry *EntryOf(HMODULE module, HRSRC resource)
{
    bool known = false;
    const SResourceTable *table = TableOf(module, known);
    if (!table)
        return nullptr;
    for (std::size_t i = 0; i < table->count; ++i)
        if (reinterpret_cast<const void *>(&table->entries[i]) == resource)
            return &table->entries[i];
    return nullptr;
}

} // namespace

CResourceModuleRegistration::CResourceModuleRegistration(const SResourceTable *table)
{
    std::lock_guard lock(Modules().lock);
    Modules().nextHandle += 0x10000;
    Modules().tables[Modules().nextHandle] = table;
    m_handle = reinterpret_cast<HINSTANCE>(Modules().nextHandle);
}

CResourceModuleRegistration::~CResourceModuleRegistration()
{
    std::lock_guard lock(Modules().lock);
    Modules().tables.erase(reinterpret_cast<std::uintptr_t>(m_handle));
}

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type)
{
    bool known = false;
    const SResourceTable *table = TableOf(module, known);
    if (!known || !name || !type) {
        SetLastError(known ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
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
