#pragma once
// The message loop of a thread: retrieving, dispatching, posting and sending messages, the quit
// request and window timers. See ThreadMessageQueue.h for the order in which a loop serves what
// arrives.
//
// Sending across threads: SendMessage to a window of another thread blocks until that thread has
// handled the message. The owner handles it in its loop (GetMessage, PeekMessage), in its own
// cross-thread sends and while it blocks in WaitForSingleObject/WaitForMultipleObjects, so
// a user-interface thread that waits for a worker never deadlocks with a worker that sends to it.

#include "platform/ui/Messages.h"

#include <functional>

// Blocks until a message passes the filter and takes it. Returns FALSE for WM_QUIT (its wParam
// holds the exit code), TRUE otherwise. Filter: hwnd null for every message of the thread,
// (HWND)-1 for thread messages only, else that window's; first and last 0 for every number.
BOOL GetMessage(MSG *message, HWND hwnd, UINT first, UINT last);
// The same without blocking: FALSE when nothing passes the filter. PM_REMOVE takes the message.
BOOL PeekMessage(MSG *message, HWND hwnd, UINT first, UINT last, UINT options);
// Hands a retrieved message to its window procedure (or a WM_TIMER to its timer procedure);
// returns the procedure's result, 0 for thread messages and for windows that have gone.
LRESULT DispatchMessage(const MSG *message);
// Nothing to translate without a keyboard: returns FALSE.
BOOL TranslateMessage(const MSG *message);

// Queues the message for the window's thread (any thread may post). A null window posts a thread
// message to the calling thread. FALSE when the window or its thread has gone.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Same thread: calls the window procedure directly. Another thread: see above. 0 when the window
// has gone.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's loop to end: GetMessage returns FALSE once the posted messages
// before it are handled.
void PostQuitMessage(int exitCode);
// Runs `task` on the thread that owns `hwnd` (at once on that thread), as a sent message is run,
// and returns its result; 0 when the window has gone.
LRESULT RunOnWindowThread(HWND hwnd, std::function<LRESULT()> task);
// Called by every message loop before dispatching: true when a window on the way from the
// message's target up to its top-level window took the message (CWnd::PreTranslateMessage).
using PreTranslateHook = bool (*)(MSG *message);
void SetPreTranslateHook(PreTranslateHook hook);
// Posts `task` to the thread's queue as a thread message, behind what is posted already; the
// thread's loop runs it when it dispatches it. False when the thread has no queue.
constexpr UINT WM_QX_POSTEDTASK = 0x03FE;
bool PostThreadTask(DWORD threadId, std::function<void()> task);
bool PreTranslate(MSG *message);

// Arms (or re-arms: the same window and id replaces the timer) a repeating timer; WM_TIMER with
// wParam = id is delivered by the window's thread's loop, through `proc` when one is given.
// With a null window the timer belongs to the calling thread and gets a new id, which is
// returned. Any thread may arm or kill a window's timers. Returns 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// GetMessage, PreTranslate, TranslateMessage and DispatchMessage until WM_QUIT; returns its exit
// code.
int RunMessageLoop();
