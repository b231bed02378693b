#include "ie_toolbars/common/SearchComboBox.h"

namespace {

// End, Home, the four arrows and Delete: the edit's own keys, whatever the message.
bool IsEditingKey(WPARAM key) { return (key >= VK_END && key <= VK_DOWN) || key == VK_DELETE; }

} // namespace

HRESULT CSearchComboBox::TranslateKey(MSG *message)
{
    if (!message)
        return S_FALSE;
    if (message->message == WM_KEYUP && message->wParam == VK_RETURN) {
        if (m_owner)
            m_owner->OnSearchTextEntered(GetDlgCtrlID());
        return S_OK;
    }
    const bool backspace =
        (message->message == WM_KEYDOWN || message->message == WM_KEYUP) && message->wParam == VK_BACK;
    if (backspace || IsEditingKey(message->wParam)) {
        Dispatch(message);
        return S_OK;
    }
    return S_FALSE;
}
