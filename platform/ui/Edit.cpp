/*
 * Implements the edit control: text entry, selection, length limit, password masking and painting.
 * The text itself is kept by DefWindowProc as UTF-8, while SEditState holds the selection and
 * limits in UTF-16 units, so each edit converts the text, changes it and stores it back. Typing,
 * Backspace, Delete and EM_REPLACESEL all pass through UserReplace, which applies the restrictions
 * and notifies the parent. WM_SETTEXT takes its own path and checks neither the limit nor the
 * digits.
 */
#include "platform/ui/Edit.h"

#include "platform/ui/ControlSupport.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/TextConversion.h"

#include <algorithm>

namespace {

constexpr std::size_t kDefaultLimit = 30000;

// Per-window state. The selection ends may be in either order and may lie beyond the text;
// UserReplace orders and clamps them before use.
struct SEditState {
    std::size_t limit = kDefaultLimit;
    std::size_t selStart = 0;
    std::size_t selEnd = 0;
    char16_t passwordChar = 0;
    // Tells whether passwordChar has been set up from the style, since 0 is also a valid setting
    // meaning no masking.
    bool passwordSet = false;
    DWORD margins = 0;
};

std::u16string TextOf(HWND hwnd) { return Utf8ToUtf16(WindowTextOf(hwnd)); }

// Stores the text without the edit's own WM_SETTEXT handling (no notification).
void StoreText(HWND hwnd, const std::u16string &text)
{
    const std::string narrow = Utf16ToUtf8(text);
    // Calling DefWindowProc directly bypasses EditWindowProc, whose WM_SETTEXT case would reset
    // the selection to 0 and send its own EN_CHANGE.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(narrow.c_str()));
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Replaces the selection by `inserted` as the user does: within the limit and, with ES_NUMBER,
// digits only; false (nothing changes) otherwise.
bool UserReplace(HWND hwnd, SEditState &state, const std::u16string &inserted, bool userTyping)
{
    // With userTyping false, as for EM_REPLACESEL, the read-only, digit and limit checks are all
    // skipped.
    const DWORD style = StyleOf(hwnd);
    if (userTyping && (style & ES_READONLY))
        return false;
    // An empty insertion passes this test, so deleting works in a digits-only edit.
    if (userTyping && (style & ES_NUMBER) &&
        !std::all_of(inserted.begin(), inserted.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return false;
    std::u16string text = TextOf(hwnd);
    // With selStart 5, selEnd 2 and a text of 4 units, start becomes 2 and end 4, so the replace
    // below stays inside the text.
    const std::size_t start = std::min({state.selStart, state.selEnd, text.size()});
    const std::size_t end = std::min(std::max(state.selStart, state.selEnd), text.size());
    // The selected units do not count, as they are about to go. With a limit of 5 and a full text
    // of 5, replacing 2 units by 2 fits (5 - 2 + 2 = 5), while replacing them by 3 gives 6, and
    // the parent gets EN_MAXTEXT.
    if (userTyping && text.size() - (end - start) + inserted.size() > state.limit) {
        NotifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    text.replace(start, end - start, inserted);
    // The caret goes behind the insertion before the text is stored and EN_CHANGE is sent, so a
    // parent that asks for the selection in its handler sees the new one.
    state.selStart = state.selEnd = start + inserted.size();
    StoreText(hwnd, text);
    NotifyParent(hwnd, EN_CHANGE);
    return true;
}

void TypeCharacter(HWND hwnd, SEditState &state, char32_t character)
{
    const DWORD style = StyleOf(hwnd);
    if (character == VK_BACK) {
        if (style & ES_READONLY)
            return;
        // With nothing selected, the unit before the caret is selected first, so that the empty
        // replacement removes it.
        if (state.selStart == state.selEnd && state.selStart > 0)
            --state.selStart;
        UserReplace(hwnd, state, u"", true);
        return;
    }
    // Return becomes a line break of two units, and only with both styles; in other edits it is
    // dropped.
    if (character == '\r') {
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN))
            UserReplace(hwnd, state, u"\r\n", true);
        return;
    }
    // Other control characters, such as Tab, are not inserted.
    if (character < 0x20)
        return;
    std::string narrow;
    AppendUtf8(narrow, character);
    UserReplace(hwnd, state, Utf8ToUtf16(narrow), true);
}

} // namespace

std::string EditShownText(HWND edit)
{
    SEditState *state = ControlState<SEditState>(edit);
    const std::u16string text = TextOf(edit);
    if (!state || !state->passwordChar)
        return Utf16ToUtf8(text);
    // One mask character stands for each UTF-16 unit, so the shown length matches the positions
    // used by the selection.
    return Utf16ToUtf8(std::u16string(text.size(), state->passwordChar));
}

void CEdit::GetSel(int &start, int &end) const
{
    // Both positions come back in one value of 16 bits each, which covers positions up to 65535;
    // the pointer arguments of EM_GETSEL carry full DWORDs.
    const auto selection = static_cast<DWORD>(::SendMessage(m_hWnd, EM_GETSEL, 0, 0));
    start = LOWORD(selection);
    end = HIWORD(selection);
}

LRESULT EditWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SEditState *state = ControlState<SEditState>(hwnd);
    if (!state)
        return 0;
    // The style is read at the first message that finds the state. Doing it once keeps a later
    // EM_SETPASSWORDCHAR, including one that sets 0, from being overwritten.
    if (!state->passwordSet) {
        state->passwordSet = true;
        state->passwordChar = (StyleOf(hwnd) & ES_PASSWORD) ? u'*' : 0;
    }
    switch (message) {
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
        // The old positions belong to the old text, so they are reset before the parent hears of
        // the change.
        state->selStart = state->selEnd = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (!(StyleOf(hwnd) & ES_MULTILINE))
            NotifyParent(hwnd, EN_CHANGE);
        return result;
    }
    case WM_CHAR:
        TypeCharacter(hwnd, *state, static_cast<char32_t>(wParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DELETE && !(StyleOf(hwnd) & ES_READONLY)) {
            // Delete with no selection takes in the unit after the caret. At the end of the text
            // selEnd passes the size, and UserReplace clamps it back.
            if (state->selStart == state->selEnd)
                ++state->selEnd;
            UserReplace(hwnd, *state, u"", true);
        } else if (wParam == VK_HOME || wParam == VK_END) {
            state->selStart = state->selEnd = wParam == VK_HOME ? 0 : TextOf(hwnd).size();
        }
        return 0;
    case EM_REPLACESEL:
        // A null pointer counts as an empty string, so the selection is simply removed.
        UserReplace(hwnd, *state, Utf8ToUtf16(lParam ? reinterpret_cast<LPCSTR>(lParam) : ""), false);
        return 0;
    case EM_LIMITTEXT:
        // Zero asks for the largest limit, not for an edit that accepts nothing.
        state->limit = wParam ? wParam : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(state->limit);
    case EM_SETSEL: {
        const std::size_t size = TextOf(hwnd).size();
        const auto start = static_cast<std::intptr_t>(wParam);
        const auto end = static_cast<std::intptr_t>(lParam);
        // A negative end means the end of the text: 0 and -1 on 4 units select 0 to 4. The start
        // is worked out first, so a negative one reads the old selEnd; for -1 the test below then
        // collapses the selection at the new end.
        state->selStart = start < 0 ? state->selEnd : std::min<std::size_t>(static_cast<std::size_t>(start), size);
        state->selEnd = end < 0 ? size : std::min<std::size_t>(static_cast<std::size_t>(end), size);
        if (start == -1)
            state->selStart = state->selEnd; // -1: no selection
        return 0;
    }
    case EM_GETSEL:
        // Either pointer may be null; the packed return value is given in any case.
        if (auto *start = reinterpret_cast<DWORD *>(wParam))
            *start = static_cast<DWORD>(state->selStart);
        if (auto *end = reinterpret_cast<DWORD *>(lParam))
            *end = static_cast<DWORD>(state->selEnd);
        return MAKELONG(static_cast<WORD>(state->selStart), static_cast<WORD>(state->selEnd));
    case EM_SCROLLCARET:
        return TRUE; // the whole text is always in view
    case EM_SETPASSWORDCHAR:
        state->passwordChar = static_cast<char16_t>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETPASSWORDCHAR:
        return state->passwordChar;
    case EM_SETREADONLY: {
        const DWORD style = StyleOf(hwnd);
        SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETMARGINS:
        state->margins = static_cast<DWORD>(lParam);
        return 0;
    case EM_GETMARGINS:
        return state->margins;
    case WM_SETFOCUS:
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_GETDLGCODE: {
        // DLGC_WANTARROWS makes IsDialogMessage leave the arrow keys to the edit.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const auto *keyMessage = reinterpret_cast<const MSG *>(lParam);
        const DWORD style = StyleOf(hwnd);
        // Return is claimed only when the query carries that key press, so IsDialogMessage passes
        // it on instead of pressing the default button. A query without a message, as Enter and
        // Arrow send, gets the general flags.
        if (keyMessage && keyMessage->message == WM_KEYDOWN && keyMessage->wParam == VK_RETURN &&
            (style & ES_MULTILINE) && (style & ES_WANTRETURN))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_PAINT: {
        // Read-only and disabled edits ask for the colours of a static control.
        const bool greyed = (StyleOf(hwnd) & ES_READONLY) || !IsWindowEnabled(hwnd);
        PaintControl(hwnd, greyed ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, EditShownText(hwnd));
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
