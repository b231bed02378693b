#pragma once
// The run of a modal dialog on one thread that other threads may end (a logout or the shutdown
// ending a question nobody answers). A run is claimed before its window exists; an end asked for
// from then on is kept and ends the dialog as soon as its window is made, as Cancel does. A
// closed run state refuses every later run: what asks it afterwards gets no dialog.

#include "platform/sync/Waitable.h"
#include "platform/ui/Messages.h"

#include <mutex>

class CModalRun {
public:
    CModalRun();
    ~CModalRun();
    CModalRun(const CModalRun &) = delete;
    CModalRun &operator=(const CModalRun &) = delete;

    // Claims the run for the calling thread; false when one is on already or the state is closed.
    bool Claim();
    // On the dialog's thread once its window exists (OnInitDialog): true when an end is pending,
    // so the caller ends the dialog with IDCANCEL at once.
    bool WindowMade(HWND window);
    // On the dialog's thread after the run (its window is gone).
    void Release();

    // Any thread: ends the run on its way (WM_CLOSE to its window, or kept until the window is
    // made); false when no run is on.
    bool End();
    // End, and no run is claimed from now on.
    void Close();

    // The running dialog's window (null before it is made and after the run).
    HWND Window() const;
    DWORD OwnerThread() const;
    // Waits, serving the messages sent to the calling thread, until the claimed run's window
    // exists or the run has ended; the window then, else null.
    HWND WaitForWindow();

private:
    mutable std::mutex m_lock;
    bool m_claimed = false;
    bool m_endPending = false;
    bool m_closed = false;
    DWORD m_owner = 0;
    HWND m_window = nullptr;
    HANDLE m_settled; // manual reset: set while the window exists or no run is claimed
};
