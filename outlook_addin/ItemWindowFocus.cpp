/*
 * Returns the focus to an inspector window from a short-lived thread, of which one at most is held
 * at a time.
 */
#include "outlook_addin/ItemWindowFocus.h"

#include "outlook_addin/AddinTrace.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"

namespace {

// Long enough for the explorer window's focus change to take effect first.
constexpr DWORD kFocusDelayMs = 10;

} // namespace

DWORD CItemWindowFocus::Start(HWND inspectorWindow)
{
    // Without this, the handle of the earlier thread would be overwritten and never closed.
    Join();
    DWORD threadId = 0;
    // The window handle is captured by value, since the thread can outlive this call.
    m_thread = StartThread([inspectorWindow] { InspectorActiveProc(inspectorWindow); }, &threadId);
    return threadId;
}

void CItemWindowFocus::Join()
{
    if (!m_thread)
        return;
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

DWORD CItemWindowFocus::InspectorActiveProc(HWND inspectorWindow)
{
    if (!inspectorWindow)
        return 0;
    try {
        Sleep(kFocusDelayMs);
        // Posted, not sent: a send would wait for the window's own thread, which may itself be
        // blocked in Join.
        PostMessage(inspectorWindow, WM_SETFOCUS, 0, 0);
        TraceEnd("InspectorActiveProc");
    } catch (...) {
        TraceEnd("InspectorActiveProc -2");
        return 0;
    }
    TraceEnd("InspectorActiveProc-1");
    return 0;
}
