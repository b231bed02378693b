/*
 * Keeps a process-wide count of module locks; the unlock that brings it to zero runs the idle
 * callback, if set, on the unlocking thread.
 */
#include "platform/com/Unknown.h"

namespace {
std::atomic<LONG> g_lockCount{0};
std::atomic<void (*)()> g_idleCallback{nullptr};
} // namespace

LONG ComModuleLock() { return ++g_lockCount; }

LONG ComModuleUnlock()
{
    const LONG left = --g_lockCount;
    if (left == 0)
        if (auto callback = g_idleCallback.load())
            callback();
    return left;
}

LONG ComModuleLockCount() { return g_lockCount; }

void SetComModuleIdleCallback(void (*callback)()) { g_idleCallback = callback; }
