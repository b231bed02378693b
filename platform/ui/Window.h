#pragma once
// Windows without drawing: each is a record with a window procedure, owned by the thread that
// created it (its messages are handled there), with the properties the system's code reads back
// (text, styles, visibility, enabled state, position, parent, control id, user data, font,
// icons, last paint). Nothing is drawn: see Paint.h.

#include "platform/ui/Messages.h"

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    LPCSTR lpszClassName = nullptr;
};

// Class names are case-insensitive. RegisterClass fails (0) when the name is taken.
ATOM RegisterClass(const WNDCLASS *windowClass);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);

// Creates the window on the calling thread: WM_NCCREATE and WM_CREATE (lParam: the
// CREATESTRUCT) go to its procedure; FALSE from the first or -1 from the second destroys it
// again and returns null. `menu` is the control id of a child window.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Only the owner thread may destroy a window: WM_DESTROY, then its children, then WM_NCDESTROY;
// its timers and socket watches end with it.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// Default handling: WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH keep the text; WM_CLOSE
// destroys the window; WM_NCCREATE returns TRUE; WM_SETCURSOR goes to a child's parent; the
// drawing messages as DefDrawingProc (Paint.h); everything else 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The owner thread's id (0 for no window); *processId gets this process's id.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD *processId);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
// Returns the previous value.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
// TRUE when the window and all its ancestors have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

BOOL SetWindowText(HWND hwnd, LPCSTR text);
// Copies at most size - 1 bytes and a terminating zero; returns the bytes copied.
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLength(HWND hwnd);

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// In screen coordinates (MoveWindow takes a child's in its parent's client coordinates).
BOOL GetWindowRect(HWND hwnd, RECT *rect);
// The client area: the window's size, from (0, 0) (windows have no frame).
BOOL GetClientRect(HWND hwnd, RECT *rect);

// The parent of a child window, the owner of a top-level one.
HWND GetParent(HWND hwnd);
// The parent of a child window only (null for a top-level window).
HWND GetParentWindow(HWND hwnd);
// Moves a child window under another parent, where it keeps its rectangle (now in the new parent's
// client coordinates) and goes below its new siblings. Returns the old parent; null when either
// window is gone, `hwnd` is not a child window, or `parent` is `hwnd` or inside it.
HWND SetParent(HWND hwnd, HWND parent);
// Called once a window has gone (after WM_NCDESTROY), on the thread that destroyed it.
using WindowGoneHook = void (*)(HWND hwnd);
void SetWindowGoneHook(WindowGoneHook hook);
void NotifyWindowGone(HWND hwnd);
// The child of `parent` with control id `id`, or null.
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
