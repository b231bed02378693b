#pragma once
// What a program asks about windows it does not own, as the add-ins ask about their host's
// windows: class names, the descendants of a window, a message sent with a time limit, and
// whether a window's thread has stopped responding.

#include "platform/ui/Messages.h"

// The window's class name: copies at most maxCount - 1 characters (bytes for the narrow call,
// UTF-16 units for the wide one) and a terminating zero, and returns the characters copied;
// 0 with ERROR_INVALID_WINDOW_HANDLE for no window.
int GetClassNameA(HWND hwnd, LPSTR className, int maxCount);
int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount);
inline int GetClassName(HWND hwnd, LPSTR className, int maxCount) { return GetClassNameA(hwnd, className, maxCount); }

// Calls `proc` for every descendant of `parent` (children, their children, ...), depth-first,
// each window before its own children and siblings from the top of the z-order down, whatever
// thread owns them. The windows are those that exist when the call begins (one destroyed by
// then is skipped). FALSE from `proc` stops the enumeration; the result is FALSE then, and for
// a parent that is no window.
using WNDENUMPROC = BOOL (*)(HWND hwnd, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);

// SendMessage with a limit. To a window of the calling thread: a direct call. To another
// thread's: waits at most `timeout` milliseconds while serving the messages sent to the calling
// thread; a message that its thread has not begun to handle by then is never handled. With
// SMTO_ABORTIFHUNG it fails at once when the window's thread is hung (IsHungAppWindow).
// Returns nonzero with the procedure's result in *result (when given); 0 with ERROR_TIMEOUT
// after the time-out or for a hung thread, with ERROR_INVALID_WINDOW_HANDLE for no window or
// when its thread ended first. The wide call sends the same message: windows here keep narrow
// text.
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
using PDWORD_PTR = DWORD_PTR *;
LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result);
inline LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                                  PDWORD_PTR result)
{
    return SendMessageTimeoutA(hwnd, message, wParam, lParam, flags, timeout, result);
}

// TRUE when the window's thread is neither waiting for input nor has looked for a message in the
// last 5 seconds of the timer clock (TimerClock.h): it is busy, or blocked where it serves no
// message.
BOOL IsHungAppWindow(HWND hwnd);
