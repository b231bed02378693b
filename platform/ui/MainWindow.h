#pragma once
// The process's main window, as MFC keeps it for the application: the window that messages
// meant for the application as a whole are posted to ("WM_FIRE_ERROR_MESSAGE"). The main window
// sets it when it has been created and clears it when it goes; any thread may read it.

#include "platform/ui/Messages.h"

// Null clears it.
void SetMainWindowHandle(HWND hwnd);
// Null while none is set.
HWND GetMainWindowHandle();
