#pragma once
// Built-in resources. A module (the program, each shared library) has one resource table, and its
// HINSTANCE names that table and the module's strings: AfxGetInstanceHandle gives the calling module's own, whatever
// library the call goes through, because platform/ is shared by the whole process but these
// functions are compiled into each module (hidden). A module's handle stays valid until it is
// unloaded; a stale handle finds nothing.

#include "platform/resources/ResourceTable.h"
#include "platform/ui/Gdi.h"

#include <atomic>
#include <string>

struct HRSRC__;
using HRSRC = HRSRC__ *;
using HGLOBAL = void *;

inline LPCSTR const RT_CURSOR = MAKEINTRESOURCE(1);
inline LPCSTR const RT_BITMAP = MAKEINTRESOURCE(2);
inline LPCSTR const RT_ICON = MAKEINTRESOURCE(3);
inline LPCSTR const RT_DIALOG = MAKEINTRESOURCE(5);
inline LPCSTR const RT_STRING = MAKEINTRESOURCE(6);
inline LPCSTR const RT_RCDATA = MAKEINTRESOURCE(10);
inline LPCSTR const RT_GROUP_CURSOR = MAKEINTRESOURCE(12);
inline LPCSTR const RT_GROUP_ICON = MAKEINTRESOURCE(14);

constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// `name` and `type` are numbers (MAKEINTRESOURCE, or "#148") or type names ("IMAGE", case
// ignored). Null (last error set) when the module or the resource is unknown.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
// The resource's bytes, which live as long as the module.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Built-in resources are never freed: FALSE, as on the platform.
BOOL FreeResource(HGLOBAL data);

// The strings of a module by id, which LoadString reads: a deliverable's built-in string table, or
// a language file loaded as a module of its own (core/StringTable.h implements it).
class IModuleStrings {
public:
    virtual ~IModuleStrings() = default;
    // The UTF-8 text of the id, or null when the module has none.
    virtual const std::string *FindString(UINT id) const = 0;
};

// A module's table and strings join the process (made once per module, on first use; a language
// file has strings only); the handle goes when the registration does.
class CResourceModuleRegistration {
public:
    explicit CResourceModuleRegistration(const SResourceTable *table, const IModuleStrings *strings = nullptr);
    ~CResourceModuleRegistration();
    CResourceModuleRegistration(const CResourceModuleRegistration &) = delete;
    CResourceModuleRegistration &operator=(const CResourceModuleRegistration &) = delete;
    HINSTANCE Handle() const { return m_handle; }

private:
    HINSTANCE m_handle;
};

// Gives a registered module its strings (null: none); FALSE for an unknown handle. The strings
// must stay alive while the module has them.
BOOL SetModuleStrings(HMODULE module, const IModuleStrings *strings);
// Copies the text of string `id` of `module` into the buffer of `size` characters (UTF-8 bytes,
// or UTF-16 units), cut before a character that does not fit whole and ended by a zero; returns
// the characters copied, 0 for an unknown module or id, a null buffer or a size of 0.
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);
inline int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size) { return LoadStringA(module, id, buffer, size); }
// The text of string `id` of `module`, whole; empty when there is none.
std::string LoadModuleString(HINSTANCE module, UINT id);

// The calling module's table, defined by the module's qx_resources call (none: no resources).
extern "C" [[gnu::weak, gnu::visibility("hidden")]] const SResourceTable *QxModuleResourceTable();

[[gnu::visibility("hidden")]] inline HINSTANCE AfxGetInstanceHandle()
{
    static const CResourceModuleRegistration registration(QxModuleResourceTable ? QxModuleResourceTable()
                                                                                : nullptr);
    return registration.Handle();
}

[[gnu::visibility("hidden")]] inline std::atomic<HINSTANCE> &ModuleResourceHandle()
{
    static std::atomic<HINSTANCE> handle{nullptr};
    return handle;
}

// Where the calling module loads its resources from: its own table unless set otherwise.
[[gnu::visibility("hidden")]] inline HINSTANCE AfxGetResourceHandle()
{
    const HINSTANCE handle = ModuleResourceHandle();
    return handle ? handle : AfxGetInstanceHandle();
}

[[gnu::visibility("hidden")]] inline void AfxSetResourceHandle(HINSTANCE handle) { ModuleResourceHandle() = handle; }
