#pragma once
// Kernel-style waitable objects behind HANDLEs: events and threads, with the wait functions
// the system's code calls. Semantics callers rely on:
//  - manual-reset events stay signalled until reset; auto-reset events release one waiter and
//    reset themselves;
//  - PulseEvent releases only the threads waiting at that moment (all of them for a manual-reset
//    event, one for an auto-reset event) and leaves the event non-signalled;
//  - WaitForMultipleObjects with waitAll returns only when all objects are signalled at once and
//    consumes auto-reset events only then;
//  - a thread handle becomes signalled when the thread's function has returned.
// A HANDLE is reference-counted: CloseHandle releases the caller's reference, and a running
// thread keeps its own until it ends. No thread is ever killed.

#include "platform/win/Types.h"

#include <functional>

using HANDLE = void *;
using LPVOID = void *;
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

HANDLE CreateEvent(void *securityAttributes, BOOL manualReset, BOOL initialState, const char *name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);

// Starts `start(parameter)` on a new thread. The thread id is written to *threadId when given.
HANDLE CreateThread(void *securityAttributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD *threadId);
// The same with any callable; the returned handle waits for its end.
HANDLE StartThread(std::function<void()> body, DWORD *threadId = nullptr);
BOOL GetExitCodeThread(HANDLE thread, DWORD *exitCode);
constexpr DWORD STILL_ACTIVE = 259;

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *objects, BOOL waitAll, DWORD milliseconds);
BOOL CloseHandle(HANDLE object);
// How many threads are blocked on `object` right now (for diagnostics and tests).
DWORD GetWaitingThreadCount(HANDLE object);

void Sleep(DWORD milliseconds);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Milliseconds since an arbitrary start, monotonic.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// A hook that a thread's message queue installs so that the thread keeps handling messages
// sent to it from other threads while it blocks in the waits above. The hook is called, without
// the wait's lock held, each time `WakeWaitingThread` is called for the waiting thread.
using WaitPumpHook = void (*)();
void SetThreadWaitPumpHook(WaitPumpHook hook);
// Wakes `threadId` if it is blocked in one of the waits, so that it runs its pump hook.
void WakeWaitingThread(DWORD threadId);
// True when the calling thread has a pump hook (it owns a message queue).
bool ThreadHasWaitPump();

// Registers `callback` to run on the calling thread when a thread started by CreateThread or
// StartThread ends: after its function has returned and before its handle becomes signalled, so
// whoever waits for the thread finds what the callback tears down already gone. Callbacks run in
// reverse order of registration. Other threads never run them (their registrants clean up in
// thread-local destructors).
void AtThreadExit(void (*callback)());
