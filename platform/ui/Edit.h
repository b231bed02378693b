#pragma once
// Edit controls ("Edit") and MFC's CEdit. The limit (EM_LIMITTEXT) and ES_NUMBER bind what the
// user types only, never WM_SETTEXT. EN_CHANGE follows a user's edit, EM_REPLACESEL, and WM_SETTEXT
// on a single-line edit. Positions count UTF-16 units.

#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

LRESULT EditWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class CEdit : public CWnd {
public:
    void SetLimitText(UINT limit) { SendMessage(EM_LIMITTEXT, limit); }
    void LimitText(int limit = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(limit)); }
    UINT GetLimitText() const { return static_cast<UINT>(::SendMessage(m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
    void SetSel(int start, int end, BOOL noScroll = FALSE)
    {
        (void)noScroll;
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    }
    void GetSel(int &start, int &end) const;
    void ReplaceSel(const std::string &text) { SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str())); }
    void SetPasswordChar(char shown) { SendMessage(EM_SETPASSWORDCHAR, static_cast<unsigned char>(shown)); }
    void SetMargins(UINT left, UINT right) { SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
};
