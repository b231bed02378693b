/*
 * Keeps the state of one modal run under a mutex and mirrors it in a manual-reset event, which is
 * unset only between Claim and WindowMade or Release. The dialog's thread calls Claim, WindowMade
 * and Release in that order, while End and Close may come in between from elsewhere. An end that
 * comes before the window is remembered and handed over by WindowMade.
 */
#include "platform/ui/ModalRun.h"

#include "platform/ui/MessageLoop.h"

CModalRun::CModalRun() : m_settled(CreateEvent(nullptr, TRUE, TRUE, nullptr)) {}

CModalRun::~CModalRun() { CloseHandle(m_settled); }

bool CModalRun::Claim()
{
    std::lock_guard lock(m_lock);
    if (m_claimed || m_closed)
        return false;
    m_claimed = true;
    m_endPending = false;
    m_owner = GetCurrentThreadId();
    ResetEvent(m_settled);
    return true;
}

bool CModalRun::WindowMade(HWND window)
{
    std::lock_guard lock(m_lock);
    m_window = window;
    SetEvent(m_settled);
    return m_endPending;
}

void CModalRun::Release()
{
    std::lock_guard lock(m_lock);
    m_claimed = false;
    m_endPending = false;
    m_owner = 0;
    m_window = nullptr;
    SetEvent(m_settled);
}

bool CModalRun::End()
{
    std::lock_guard lock(m_lock);
    if (!m_claimed)
        return false;
    // Posting under the lock keeps Release from clearing the window between the test and the post.
    if (m_window)
        PostMessage(m_window, WM_CLOSE, 0, 0);
    else
        m_endPending = true;
    return true;
}

void CModalRun::Close()
{
    {
        // The flag goes up first, so no new run can be claimed before End. The lock is dropped
        // because End takes the same mutex, which is not recursive.
        std::lock_guard lock(m_lock);
        m_closed = true;
    }
    End();
}

HWND CModalRun::Window() const
{
    std::lock_guard lock(m_lock);
    return m_window;
}

DWORD CModalRun::OwnerThread() const
{
    std::lock_guard lock(m_lock);
    return m_owner;
}

HWND CModalRun::WaitForWindow()
{
    // Waits without the lock, which WindowMade and Release need to set the event.
    WaitForSingleObject(m_settled, INFINITE);
    return Window();
}
