/*
 * Answers the version query with fixed values and keeps activation contexts as bookkeeping only. A
 * successful create, activate or release, and each deactivate, adds one to a counter, while the
 * state chosen by the test switch decides whether create and activate fail. State and counters
 * share one lock, so callers on several threads get a consistent snapshot.
 */
#include "platform/win/ActivationContext.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
platform::EActivationContexts g_state = platform::EActivationContexts::Present;
platform::SActivationCounts g_counts;
// Only the address matters: it is neither null nor the -1 that reports failure, and the value is
// never read.
int g_context = 0; // the one context handle handed out (its address)

bool Failing()
{
    return g_state == platform::EActivationContexts::Failing;
}

} // namespace

extern "C" {

BOOL GetVersionExA(OSVERSIONINFOA *info)
{
    // The caller must set the size field first; a smaller structure is refused before anything is
    // written to it.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA))
        return FALSE;
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(info->szCSDVersion, "Service Pack 1");
    return TRUE;
}

HANDLE CreateActCtxA(const ACTCTXA *context)
{
    std::lock_guard guard(g_lock);
    // Failure is reported as -1, not null, so callers must compare with that value.
    if (!context || Failing())
        return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
    ++g_counts.created;
    return &g_context;
}

BOOL ActivateActCtx(HANDLE context, ULONG_PTR *cookie)
{
    std::lock_guard guard(g_lock);
    if (context != &g_context || !cookie || Failing())
        return FALSE;
    *cookie = static_cast<ULONG_PTR>(++g_counts.activated);
    return TRUE;
}

BOOL DeactivateActCtx(DWORD, ULONG_PTR)
{
    std::lock_guard guard(g_lock);
    ++g_counts.deactivated;
    return TRUE;
}

void ReleaseActCtx(HANDLE context)
{
    std::lock_guard guard(g_lock);
    if (context == &g_context)
        ++g_counts.released;
}
}

namespace platform {

void SetActivationContexts(EActivationContexts state)
{
    std::lock_guard guard(g_lock);
    g_state = state;
    // Changing the state also restarts the counts, and with them the cookies, which are the
    // activation count: the next one is 1.
    g_counts = {};
}

EActivationContexts ActivationContexts()
{
    std::lock_guard guard(g_lock);
    return g_state;
}

SActivationCounts ActivationCounts()
{
    std::lock_guard guard(g_lock);
    return g_counts;
}

} // namespace platform
