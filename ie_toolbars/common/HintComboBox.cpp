/*
 * Swaps the hint and the user's text as editing begins and ends. The combo box's notifications
 * come back through OnChildNotify, which calls OnBeginEdit or OnEndEdit and marks them handled;
 * anything else goes to the base class.
 */
#include "ie_toolbars/common/HintComboBox.h"

#include "platform/ui/MessageLoop.h"

CHintComboBox::CHintComboBox()
{
    // Reaches the box only when it is made through this object (a window it subclasses later was
    // created already).
    OnMessage(WM_CREATE, [this](WPARAM wParam, LPARAM lParam) {
        // A result of -1 makes window creation fail, so it is passed on; any other result becomes
        // 0.
        return DefWindowProc(WM_CREATE, wParam, lParam) == -1 ? LRESULT(-1) : LRESULT(0);
    });
}

BOOL CHintComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    if (message == WM_NOTIFY && lParam) {
        switch (reinterpret_cast<const NMHDR *>(lParam)->code) {
        case CBEN_BEGINEDIT:
            OnBeginEdit();
            *result = 0;
            return TRUE;
        case CBEN_ENDEDITA:
        case CBEN_ENDEDITW:
            OnEndEdit();
            *result = 0;
            return TRUE;
        default:
            break;
        }
    }
    return CComboBoxEx::OnChildNotify(message, wParam, lParam, result);
}

void CHintComboBox::OnBeginEdit()
{
    if (m_focusCallback)
        m_focusCallback->OnFocusChange(true);
    // The comparison is by text, so typed text equal to the hint is cleared too.
    if (GetWindowText() == m_hintText)
        SetWindowText("");
}

void CHintComboBox::OnEndEdit()
{
    if (GetWindowText().empty())
        SetWindowText(m_hintText);
}

void CHintComboBox::Dispatch(const MSG *message)
{
    ::TranslateMessage(message);
    ::DispatchMessage(message);
}
