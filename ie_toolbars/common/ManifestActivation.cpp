/*
 * Ties an activation context to an object's lifetime. The constructor tries to create and activate
 * it, and each step that fails leaves m_activated false, which makes the destructor return at
 * once. Activation is per thread and stacked, so the object should be destroyed on the thread that
 * made it, in reverse order of any nested activation.
 */
#include "ie_toolbars/common/ManifestActivation.h"

#include "platform/win/Library.h"

#include <string>

namespace {

constexpr const char *kKernel = "kernel32.dll";

bool SystemKnowsActivationContexts()
{
    OSVERSIONINFOA version;
    if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return false;
    // Version 5.0 is turned away; 5.1, 5.2 and any 6.x pass.
    return (version.dwMajorVersion == 5 && version.dwMinorVersion != 0) || version.dwMajorVersion == 6;
}

template <class F> F Find(HMODULE kernel, const char *name)
{
    return GetProcAddressAs<F>(kernel, name);
}

} // namespace

CManifestActivation::CManifestActivation()
{
    if (!SystemKnowsActivationContexts())
        return;
    const HMODULE kernel = LoadLibraryA(kKernel);
    if (!kernel)
        return;
    const auto create = Find<HANDLE (*)(const ACTCTXA *)>(kernel, "CreateActCtxA");
    const auto activate = Find<BOOL (*)(HANDLE, ULONG_PTR *)>(kernel, "ActivateActCtx");
    if (create && activate) {
        char path[4096] = {};
        GetModuleFileNameA(ThisModuleHandle(), path, sizeof path);
        ACTCTXA context;
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
        context.lpSource = path;
        // An integer resource id passed in the pointer, as MAKEINTRESOURCE does, not the address
        // of a name.
        context.lpResourceName = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(2));
        context.hModule = ThisModuleHandle();
        m_context = create(&context);
        if (m_context != kNoContext)
            m_activated = activate(m_context, &m_cookie) != FALSE;
    }
    // Drops only the reference taken above; kernel32 stays loaded in the process.
    FreeLibrary(kernel);
}

CManifestActivation::~CManifestActivation()
{
    if (!m_activated)
        return;
    const HMODULE kernel = LoadLibraryA(kKernel);
    if (!kernel)
        return;
    // Deactivation comes before the release, while this object still holds its reference to the
    // context.
    if (const auto deactivate = Find<BOOL (*)(DWORD, ULONG_PTR)>(kernel, "DeactivateActCtx"))
        deactivate(0, m_cookie);
    if (m_context != kNoContext)
        if (const auto release = Find<void (*)(HANDLE)>(kernel, "ReleaseActCtx"))
            release(m_context);
    FreeLibrary(kernel);
}
