#pragma once
// Push buttons, check boxes (two or three states), radio buttons and group boxes ("Button"), and
// MFC's CButton. A click (the user's, or BM_CLICK) of an enabled button sends BN_CLICKED; an
// automatic check box moves to its next state first, an automatic radio button checks itself and
// clears the other radio buttons of its group (the siblings from the WS_GROUP before it to the
// next WS_GROUP). BM_SETCHECK changes the state without a notification.

#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

LRESULT ButtonWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class CButton : public CWnd {
public:
    int GetCheck() const { return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};
