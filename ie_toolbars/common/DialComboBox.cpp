#include "ie_toolbars/common/DialComboBox.h"

#include "ie_toolbars/common/K31Toolbar.h"

HRESULT CDialComboBox::TranslateKey(MSG *message)
{
    if (!message)
        return S_OK;
    if (message->message == WM_KEYUP && message->wParam == VK_RETURN) {
        if (m_owner)
            m_owner->OnDialNumberEntered(GetDlgCtrlID());
    } else if (message->message != WM_CHAR && (message->wParam == VK_UP || message->wParam == VK_DOWN)) {
        // The arrows would pick recent numbers; in the browser they do nothing.
    } else {
        Dispatch(message);
    }
    return S_OK;
}
