#pragma once
// Keyboard focus, the foreground window, the mouse capture and the key state. Each thread has its
// own focus: SetFocus moves it among the calling thread's windows, sending WM_KILLFOCUS to the
// window that loses it and WM_SETFOCUS to the one that gains it. The foreground window and the
// key state are the process's (the test driver sets the keys it presses).

#include "platform/ui/Messages.h"

// Returns the previous focus of the calling thread; null (nothing changes) for a window of another
// thread.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// The focus of `threadId` (for tests).
HWND GetThreadFocus(DWORD threadId);
// A window that goes loses the focus and the capture without messages.
void ForgetFocus(HWND hwnd);

// The top-level window that holds `hwnd`.
HWND GetAncestorTopLevel(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// Mouse input goes to the capture window while it is set, whatever the pointer is over.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Bit 0x8000 set while the key is down.
short GetKeyState(int key);
void SetKeyState(int key, bool down);
