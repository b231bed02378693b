#pragma once
// Built-in resources. A module (the program, each shared library) has one resource table, and its
// HINSTANCE names that table: AfxGetInstanceHandle gives the calling module's own, whatever
// library the call goes through, because platform/ is shared by the whole process but these
// functions are compiled into each module (hidden). A module's handle stays valid until it is
// unloaded; a stale handle finds nothing.

#include "platform/resources/ResourceTable.h"
#include "platform/ui/Gdi.h"

#include <atomic>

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

// A module's table joins the process (made once per module, on first use); the handle goes when
// the registration does.
class CResourceModuleRegistration {
public:
    explicit CResourceModuleRegistration(const SResourceTable *table);
    ~CResourceModuleRegistration();
    CResourceModuleRegistration(const CResourceModuleRegistration &) = delete;
    CResourceModuleRegistration &operator=(const CResourceModuleRegistration &) = delete;
    HINSTANCE Handle() const { return m_handle; }

private:
    HINSTANCE m_handle;
};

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
