#pragma once
// CItemWindowFocus: gives the keyboard focus back to an inspector window after the explorer window
// took it (taking the focus makes Outlook repaint the add-in's bars). A short thread waits 10 ms,
// so that the explorer's focus change has taken effect, then posts WM_SETFOCUS to the inspector's
// window. The thread is handed only that window's handle, taken on the user-interface thread, and
// touches nothing else of the add-in. Starting a new one, and the destruction, join the one before.

#include "platform/sync/Waitable.h"
#include "platform/ui/Messages.h"

class CItemWindowFocus {
public:
    CItemWindowFocus() = default;
    ~CItemWindowFocus() { Join(); }
    CItemWindowFocus(const CItemWindowFocus &) = delete;
    CItemWindowFocus &operator=(const CItemWindowFocus &) = delete;

    // Starts the thread for the inspector's window; the thread's id.
    DWORD Start(HWND inspectorWindow);
    // Waits for a thread still running.
    void Join();

    // The thread's procedure: 0 whatever happened.
    static DWORD InspectorActiveProc(HWND inspectorWindow);

private:
    HANDLE m_thread = nullptr;
};
