#pragma once
// Libraries by name: the module loader's calls over dlopen. A module handle (HMODULE) is the
// address where the module is mapped, the same for every way of reaching it (LoadLibrary,
// GetModuleHandle, ThisModuleHandle), and it names no module once that module is unloaded.
//
// - LoadLibrary opens a library with RTLD_NOW | RTLD_LOCAL, so libraries that export the same
//   names stay apart; one file loaded twice gives one handle, counted: it stays loaded until
//   FreeLibrary has been called as often.
// - The system modules that the system's code loads by name ("kernel32.dll", "OLEACC.DLL"; any
//   letter case, ".dll" optional) are the platform libraries that hold their functions, which
//   GetProcAddress finds by name among their C exports. They are never unloaded: FreeLibrary of
//   one does nothing. They are one table in Library.cpp: a function the clients look up is added
//   with C linkage to the platform library of its row, a new system module as a row.
// - GetProcAddress finds only what the module itself exports, never a name of a library it uses.
// - Errors: null with ERROR_MOD_NOT_FOUND (a library that cannot be loaded, an unknown handle)
//   or ERROR_PROC_NOT_FOUND (a name the module does not export).
//
// These are kernel32's functions, so they have C linkage like the rest of its functions here.

#include "platform/win/Types.h"

#include <type_traits>

using FARPROC = INT_PTR (*)();

extern "C" {
HMODULE LoadLibraryA(LPCSTR fileName);
HMODULE LoadLibraryW(LPCWSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// A module already loaded, by its path or its file name (a system module by its name); the
// program itself for a null name. Nothing is loaded and nothing counted.
HMODULE GetModuleHandleA(LPCSTR moduleName);
// The module's full path (the program's for a null handle): copies at most size - 1 bytes and a
// terminating zero and returns the bytes copied; a path that does not fit is cut, and `size` is
// returned with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
}

// GetProcAddress as the function type the module defines the export with. FARPROC only carries
// the address; the conversion goes through void (*)(), the type the compiler accepts as standing
// for any function, since the two types differ by design.
template <class Function> Function GetProcAddressAs(HMODULE module, LPCSTR procName)
{
    static_assert(std::is_function_v<std::remove_pointer_t<Function>>, "an export is a function pointer");
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, procName)));
}

// The names without suffix are the narrow calls.
inline HMODULE LoadLibrary(LPCSTR fileName) { return LoadLibraryA(fileName); }
inline HMODULE GetModuleHandle(LPCSTR moduleName) { return GetModuleHandleA(moduleName); }
inline DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size)
{
    return GetModuleFileNameA(module, fileName, size);
}

// The module that holds `address` (code or data), or null.
HMODULE ModuleOfAddress(const void *address);

// The calling module's own handle: compiled into each module that calls it (hidden), so it names
// the program or the library whose code asks.
[[gnu::visibility("hidden")]] inline HMODULE ThisModuleHandle()
{
    static const HMODULE module = ModuleOfAddress(reinterpret_cast<const void *>(&ThisModuleHandle));
    return module;
}
