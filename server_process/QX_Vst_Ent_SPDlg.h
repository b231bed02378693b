#pragma once
// The server's hidden main dialog, as far as the automation object needs it: a window of the
// user-interface thread that receives the posted event messages ("sm_uiFireEventMessage",
// WPARAM the automation object, LPARAM the message) and fires them there.
//
// Posting ends when the window is destroyed: a flag under the posting lock stops new posts
// (their messages are deleted unfired), the messages still queued are deleted unfired, and the
// automation object is detached from the controller.

#include "server_process/MainDialog.h"

#include <mutex>

class CQXSPProxy;
class IFireEventsMsg;

class CQX_Vst_Ent_SPDlg : public CMainDialog {
public:
    CQX_Vst_Ent_SPDlg();

    // The registered message of the event messages.
    static UINT FireEventMessage();

    // Creates the hidden window on the calling thread, which becomes the user-interface thread.
    BOOL Create();

    // Any thread: queues `message` for `object`. FALSE, with the message deleted, when the
    // window is gone or the post fails.
    BOOL PostFireEvent(CQXSPProxy *object, IFireEventsMsg *message);

    // The handler of the event messages: fires and deletes the message; nothing for a null
    // message. Returns 0.
    LRESULT OnFireEventMessage(WPARAM wParam, LPARAM lParam);

protected:
    void OnDestroy();

private:
    std::mutex m_postLock;
    bool m_posting = false;
};
