/*
 * Runs an edit box over a list cell and turns the keys, clicks and focus loss that end an edit
 * into messages sent to the list. The list handles each one before the send returns and may
 * destroy this window meanwhile, so the key, click and focus handlers leave the window alone after
 * reporting.
 */
#include "dialogs/ListControlEdit.h"

#include "platform/ui/Focus.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/TextMetric.h"

UINT CListControlEdit::KillFocusMessage()
{
    static const UINT message = RegisterWindowMessage("WM_LCEDIT_KILL_FOCUS");
    return message;
}

UINT CListControlEdit::EscapeMessage()
{
    static const UINT message = RegisterWindowMessage("WM_LCEDIT_VK_ESCAPE");
    return message;
}

UINT CListControlEdit::DestroyedMessage()
{
    static const UINT message = RegisterWindowMessage("WM_LCEDIT_DESTROYED");
    return message;
}

CListControlEdit::CListControlEdit(CListCtrl *list, const std::string &initialText, const std::string &hintText)
    : m_list(list), m_initialText(initialText), m_hintText(hintText)
{
    OnMessage(WM_KEYDOWN, [this](WPARAM key, LPARAM lParam) -> LRESULT {
        if (key == VK_RETURN || key == VK_TAB || key == VK_ESCAPE) {
            Report(key == VK_ESCAPE ? EscapeMessage() : KillFocusMessage());
            return 0;
        }
        ClearHint();
        return DefWindowProc(WM_KEYDOWN, key, lParam);
    });
    // A translated Return, Tab or Escape also arrives as a character. The list ignores the report
    // if the edit has already ended.
    OnMessage(WM_CHAR, [this](WPARAM character, LPARAM lParam) -> LRESULT {
        if (character == VK_RETURN || character == VK_TAB || character == VK_ESCAPE) {
            Report(character == VK_ESCAPE ? EscapeMessage() : KillFocusMessage());
            return 0;
        }
        ClearHint();
        return DefWindowProc(WM_CHAR, character, lParam);
    });
    OnMessage(WM_LBUTTONDOWN, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        ClearHint();
        RECT client;
        GetClientRect(&client);
        // While the mouse is captured, clicks outside the editor arrive too, with coordinates that
        // can be negative; the cast to short keeps the sign, so 0xFFFB reads as -5 and not 65531.
        const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom)
            return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
        Report(KillFocusMessage());
        return 0;
    });
    OnMessage(WM_KILLFOCUS, [this](WPARAM wParam, LPARAM lParam) {
        // Default handling goes first, since the report can destroy the window. Destroying a
        // focused editor leads here as well, by which time the list has let go of it.
        const LRESULT result = DefWindowProc(WM_KILLFOCUS, wParam, lParam);
        Report(KillFocusMessage());
        return result;
    });
    OnMessage(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        if (::GetCapture() == m_hWnd)
            ReleaseCapture();
        Report(DestroyedMessage());
        return DefWindowProc(WM_DESTROY, wParam, lParam);
    });
    // Return, Tab and Escape are the editor's, not the dialog's.
    OnMessage(WM_GETDLGCODE, [](WPARAM, LPARAM) { return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS; });
    OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
        Paint();
        return LRESULT(0);
    });
}

BOOL CListControlEdit::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id)
{
    if (!CreateEx(0, "Edit", "", style, rect, parent ? parent->m_hWnd : nullptr, id))
        return FALSE;
    if (!m_list)
        m_list = dynamic_cast<CListCtrl *>(parent);
    if (m_list && !::IsWindow(m_list->m_hWnd))
        m_list = nullptr;
    if (m_list)
        SetFont(m_list->GetFont(), FALSE);
    SetWindowText(m_initialText);
    SetSel(0, -1);
    SetFocus();
    ::SetCapture(m_hWnd);
    return TRUE;
}

void CListControlEdit::Report(UINT message)
{
    if (m_list && ::IsWindow(m_list->m_hWnd))
        m_list->SendMessage(message);
}

void CListControlEdit::ClearHint()
{
    // The hint is known by its text alone, so typed text equal to it is cleared too.
    if (!m_hintText.empty() && GetWindowText() == m_hintText)
        SetWindowText("");
}

void CListControlEdit::Paint()
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(m_hWnd, &paint);
    if (!dc)
        return;
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    RECT widened;
    GetClientRect(&widened);
    widened.right += 2;
    FillRect(dc, &widened, GetSysColorBrush(COLOR_WINDOW));
    const std::string text = GetWindowText();
    DrawText(dc, text.c_str(), -1, &widened, DT_SINGLELINE | DT_NOPREFIX);
    // For a client area of 100 by 20, the fill reaches 102 and the frame runs from -1,-1 to
    // 102,19. Its left, top and right sides fall outside the client area, so the bottom line at 18
    // is what shows.
    RECT frame{widened.left - 1, widened.top - 1, widened.right, widened.bottom - 1};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_INACTIVECAPTION));
    EndPaint(m_hWnd, &paint);
}
