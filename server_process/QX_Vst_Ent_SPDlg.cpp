#include "server_process/QX_Vst_Ent_SPDlg.h"

#include "server_process/FireEventsMsg.h"

#include "platform/ui/MessageLoop.h"
#include "platform/ui/RegisteredMessages.h"

CQX_Vst_Ent_SPDlg::CQX_Vst_Ent_SPDlg()
{
    OnMessage(FireEventMessage(),
              [this](WPARAM wParam, LPARAM lParam) { return OnFireEventMessage(wParam, lParam); });
    OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) {
        OnDestroy();
        return LRESULT(0);
    });
}

UINT CQX_Vst_Ent_SPDlg::FireEventMessage()
{
    static const UINT message = RegisterWindowMessage("sm_uiFireEventMessage");
    return message;
}

BOOL CQX_Vst_Ent_SPDlg::Create()
{
    if (!CreateEx(0, "QX_Vst_Ent_SP", 0, RECT{}, HWND_MESSAGE, 0))
        return FALSE;
    std::lock_guard lock(m_postLock);
    m_posting = true;
    return TRUE;
}

BOOL CQX_Vst_Ent_SPDlg::PostFireEvent(CQXSPProxy *object, IFireEventsMsg *message)
{
    {
        std::lock_guard lock(m_postLock);
        if (m_posting && PostMessage(FireEventMessage(), reinterpret_cast<WPARAM>(object),
                                     reinterpret_cast<LPARAM>(message)))
            return TRUE;
    }
    delete message;
    return FALSE;
}

LRESULT CQX_Vst_Ent_SPDlg::OnFireEventMessage(WPARAM wParam, LPARAM lParam)
{
    auto *message = reinterpret_cast<IFireEventsMsg *>(lParam);
    if (auto *object = reinterpret_cast<CQXSPProxy *>(wParam); object && message)
        message->Fire(object);
    else
        delete message;
    return 0;
}

void CQX_Vst_Ent_SPDlg::OnDestroy()
{
    {
        std::lock_guard lock(m_postLock);
        m_posting = false;
    }
    // No post can come after this: what is queued is all there is.
    MSG queued;
    while (PeekMessage(&queued, m_hWnd, FireEventMessage(), FireEventMessage(), PM_REMOVE))
        delete reinterpret_cast<IFireEventsMsg *>(queued.lParam);
    if (IApplicationControllerAccess *controller = GetApplicationController())
        controller->SetToolbarController(nullptr);
}
