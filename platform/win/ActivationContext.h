#pragma once
// kernel32's version query and activation contexts, as a library finds them by name in
// "kernel32" (Library.h). The system reports Windows NT 6.1. Activation contexts change nothing
// here (there is one set of common controls): the four calls succeed and are counted, so that
// tests see what a caller activated and released. A test switch makes them missing (GetProcAddress
// does not find them) or failing.

#include "platform/win/Types.h"

#include <cstdint>

using HANDLE = void *;
using ULONG_PTR = std::uintptr_t;
using USHORT = unsigned short;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    char szCSDVersion[128] = {};
};
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct ACTCTXA {
    ULONG cbSize = sizeof(ACTCTXA);
    DWORD dwFlags = 0;
    LPCSTR lpSource = nullptr;
    USHORT wProcessorArchitecture = 0;
    WORD wLangId = 0;
    LPCSTR lpAssemblyDirectory = nullptr;
    LPCSTR lpResourceName = nullptr;
    LPCSTR lpApplicationName = nullptr;
    HMODULE hModule = nullptr;
};
constexpr DWORD ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x008;
constexpr DWORD ACTCTX_FLAG_HMODULE_VALID = 0x080;

extern "C" {
BOOL GetVersionExA(OSVERSIONINFOA *info);
HANDLE CreateActCtxA(const ACTCTXA *context);
BOOL ActivateActCtx(HANDLE context, ULONG_PTR *cookie);
BOOL DeactivateActCtx(DWORD flags, ULONG_PTR cookie);
void ReleaseActCtx(HANDLE context);
}

namespace platform {

enum class EActivationContexts { Present, Missing, Failing };

struct SActivationCounts {
    int created = 0;
    int activated = 0;
    int deactivated = 0;
    int released = 0;
};

// Test seam: the four functions' state for the whole process; Present and zero counts at start.
void SetActivationContexts(EActivationContexts state);
EActivationContexts ActivationContexts();
SActivationCounts ActivationCounts();

} // namespace platform
