/*
 * Implements the extended combo box as a container around a plain "ComboBox" child, which holds
 * the entries and the selection, and for the CBS_DROPDOWN style an edit of its own laid over it.
 * Combo box messages are forwarded to the child, and the control then copies the selected text
 * into the edit where needed. The children's WM_COMMAND notifications come back here and are
 * passed on to the parent, with focus changes turned into begin and end of editing. The editing
 * flag pairs those two notices, so one editing session ends once.
 */
#include "platform/ui/ComboBoxEx.h"

#include "platform/ui/ControlSupport.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <type_traits>

namespace {

// Room for the drop-down button right of the edit.
constexpr int kDropButtonWidth = 18;

// The changed flag outlives the editing: it is cleared when the next one begins, so
// CBEM_HASEDITCHANGED can still be asked after the end.
struct SComboExState {
    HWND combo = nullptr;
    HWND edit = nullptr;
    WNDPROC editProc = nullptr; // the edit's procedure under the control's own subclass
    bool wide = false;          // the parent wants CBEN_ENDEDITW
    bool editing = false;
    bool changed = false;       // the edit's text changed since editing began
    bool fillingEdit = false;   // the control itself is setting the edit's text
    CFailureSwitch failing;
};

SComboExState *StateOf(HWND hwnd) { return ControlState<SComboExState>(hwnd); }

bool IsInsertion(UINT message) { return message == CBEM_INSERTITEMA || message == CBEM_INSERTITEMW; }

// The messages the child combo box answers.
bool GoesToCombo(UINT message)
{
    return (message >= CB_ADDSTRING && message <= 0x0165) || message == CB_QX_USERPICK || message == CB_QX_FAIL;
}

// Fills the fields that the narrow and wide notices share. The new selection is the entry whose
// whole text equals the edit's, letter case aside, or -1 when the typed text is no entry.
template <class EndEdit> void FillEndEdit(EndEdit &notice, const SComboExState &state, const std::string &text, int why)
{
    notice.fChanged = state.changed ? TRUE : FALSE;
    notice.iNewSelection = static_cast<int>(
        SendMessage(state.combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
    notice.iWhy = why;
}

void BeginEdit(HWND hwnd, SComboExState &state)
{
    // A further EN_SETFOCUS during the same editing neither notifies again nor clears the changed
    // flag.
    if (state.editing)
        return;
    state.editing = true;
    state.changed = false;
    NMHDR notice;
    notice.code = CBEN_BEGINEDIT;
    NotifyParent(hwnd, notice);
}

// Ends the editing once, telling the parent why and with what text.
void EndEdit(HWND hwnd, SComboExState &state, int why)
{
    if (!state.editing)
        return;
    // Cleared before the parent is told. If its handler moves the focus away, the EN_KILLFOCUS
    // that follows finds the editing over and sends no second notice.
    state.editing = false;
    const std::string text = WindowTextOf(state.edit);
    if (state.wide) {
        NMCBEENDEDITW notice;
        notice.hdr.code = CBEN_ENDEDITW;
        FillEndEdit(notice, state, text, why);
        // The edit's text is handled as UTF-8 and converted only for a parent that asked for wide
        // notices.
        CopyWholeCharacters(Utf8ToUtf16(text), notice.szText, CBEMAXSTRLEN);
        NotifyParent(hwnd, notice.hdr);
        return;
    }
    NMCBEENDEDITA notice;
    notice.hdr.code = CBEN_ENDEDITA;
    FillEndEdit(notice, state, text, why);
    CopyWholeCharacters(text, notice.szText, CBEMAXSTRLEN);
    NotifyParent(hwnd, notice.hdr);
}

// The control's own subclass of its edit: Enter and Escape end the editing, Up and Down pick.
LRESULT ComboExEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND control = GetParent(edit);
    SComboExState *state = StateOf(control);
    // The fallback covers messages that arrive when there is no state, or before Create has stored
    // the previous procedure.
    const WNDPROC previous = state && state->editProc ? state->editProc : &EditWindowProc;
    if (state && message == WM_KEYDOWN) {
        switch (wParam) {
        case VK_RETURN:
            // Enter and Escape are consumed here even when no editing is under way, so the edit
            // never sees these key presses.
            EndEdit(control, *state, CBENF_RETURN);
            return 0;
        case VK_ESCAPE:
            EndEdit(control, *state, CBENF_ESCAPE);
            return 0;
        case VK_UP:
        case VK_DOWN:
            // The child combo box moves its selection and answers with CBN_SELCHANGE, and
            // ComboNotification then puts the new text into this edit.
            return SendMessage(state->combo, message, wParam, lParam);
        default:
            break;
        }
    }
    return CallWindowProc(previous, edit, message, wParam, lParam);
}

void ShowSelectionInEdit(SComboExState &state)
{
    if (!state.edit)
        return;
    const auto selection = SendMessage(state.combo, CB_GETCURSEL, 0, 0);
    std::string text;
    if (selection >= 0) {
        // One byte more than the length, for the NUL that CB_GETLBTEXT writes: "abc" takes 4 bytes
        // and is cut back to the 3 returned. Taking at least 0 turns a CB_ERR into an empty text
        // instead of a huge size.
        text.assign(static_cast<std::size_t>(std::max<LRESULT>(SendMessage(state.combo, CB_GETLBTEXTLEN, selection, 0), 0)) + 1, '\0');
        text.resize(static_cast<std::size_t>(
            std::max<LRESULT>(SendMessage(state.combo, CB_GETLBTEXT, selection, reinterpret_cast<LPARAM>(text.data())), 0)));
    }
    // Also runs with no selection, which empties the edit.
    FillEdit(state.edit, text, state.fillingEdit);
}

void Create(HWND hwnd, SComboExState &state)
{
    RECT client;
    GetClientRect(hwnd, &client);
    const DWORD style = StyleOf(hwnd);
    const auto id = reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(GetDlgCtrlID(hwnd)));
    // The child is a drop-down list whatever the control's own style, so it creates no edit that
    // would compete with the one below. It has the control's id and fills the client area.
    state.combo = CreateWindowEx(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | (style & (WS_VSCROLL | WS_HSCROLL)),
                                 0, 0, client.right, client.bottom, hwnd, id, nullptr, nullptr);
    if ((style & CBS_TYPEMASK) == CBS_DROPDOWN) {
        // A control 200 wide gets an edit of 182. One narrower than the button gets width 0, not a
        // negative one.
        state.edit = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0), 0,
                                    0, std::max(0, static_cast<int>(client.right) - kDropButtonWidth), client.bottom, hwnd,
                                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kComboEditId)), nullptr, nullptr);
        if (state.edit) {
            // The child combo box lies under the same area, so the edit must be on top of it to be
            // seen and clicked.
            SetWindowPos(state.edit, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            state.editProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtr(state.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboExEditProc)));
        }
    }
    // Asked once, at creation. Without a parent the flag stays false and the narrow notice is
    // used.
    if (const HWND parent = GetParent(hwnd))
        state.wide = SendMessage(parent, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(hwnd), NF_QUERY) == NFR_UNICODE;
}

template <class Item> LRESULT InsertItem(SComboExState &state, const Item *item)
{
    if (!item)
        return -1;
    const auto count = SendMessage(state.combo, CB_GETCOUNT, 0, 0);
    // With 3 entries, -1 to 3 are accepted and 4 is refused. The check has to be here because the
    // child would append an entry whose index is too large. It also appends for -1.
    if (item->iItem < -1 || item->iItem > count)
        return -1;
    std::string text;
    // A pointer value of -1 is the text callback mark, not an address, so it must not be read.
    // Such an item is inserted with an empty text.
    if ((item->mask & CBEIF_TEXT) && item->pszText && reinterpret_cast<std::intptr_t>(item->pszText) != -1) {
        if constexpr (std::is_same_v<Item, COMBOBOXEXITEMA>)
            text = item->pszText;
        else
            text = Utf16ToUtf8(item->pszText);
    }
    const LRESULT index = SendMessage(state.combo, CB_INSERTSTRING, static_cast<WPARAM>(item->iItem), reinterpret_cast<LPARAM>(text.c_str()));
    if (index < 0)
        return -1;
    // Without this mask bit lParam is not read, and the entry keeps the data value 0 it was
    // created with.
    if (item->mask & CBEIF_LPARAM)
        SendMessage(state.combo, CB_SETITEMDATA, static_cast<WPARAM>(index), item->lParam);
    return index;
}

// What the edit tells its parent: the editing begins, changes and ends.
void EditNotification(HWND hwnd, SComboExState &state, WORD code)
{
    switch (code) {
    case EN_SETFOCUS:
        BeginEdit(hwnd, state);
        break;
    case EN_KILLFOCUS:
        EndEdit(hwnd, state, CBENF_KILLFOCUS);
        break;
    case EN_CHANGE:
        // Text the control puts in itself neither counts as a change nor reaches the parent.
        if (state.fillingEdit)
            break;
        state.changed = state.changed || state.editing;
        NotifyParent(hwnd, CBN_EDITCHANGE);
        break;
    default:
        break;
    }
}

// The child combo box's notifications are the control's own; a pick shows in the edit first.
void ComboNotification(HWND hwnd, SComboExState &state, WORD code)
{
    // The edit is filled before the parent is told, so its handler reads the text of the new pick.
    if (code == CBN_SELCHANGE)
        ShowSelectionInEdit(state);
    NotifyParent(hwnd, code);
}

// The window that holds the visible text and takes the focus. Without an edit, the child list
// answers with its selected entry's text.
HWND TextWindow(const SComboExState &state) { return state.edit ? state.edit : state.combo; }

} // namespace

LRESULT ComboBoxExWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SComboExState *state = StateOf(hwnd);
    if (!state)
        return 0;
    state->failing.Switch(message, wParam, lParam); // and the child combo box takes it too
    // Insertions have to fail here because they are not forwarded under their own message. Other
    // messages set to fail do so in the child.
    if (IsInsertion(message) && state->failing.Fails(message))
        return -1;
    if (LRESULT result; EditSelectionMessage(state->edit, message, wParam, lParam, result))
        return result;
    if (GoesToCombo(message)) {
        const LRESULT result = SendMessage(state->combo, message, wParam, lParam);
        // These two select without a CBN_SELCHANGE, so the edit has to be refreshed here. A user's
        // pick takes the way through ComboNotification instead.
        if (message == CB_SETCURSEL || message == CB_SELECTSTRING)
            ShowSelectionInEdit(*state);
        return result;
    }
    switch (message) {
    case WM_CREATE:
        Create(hwnd, *state);
        return 0;
    case CBEM_INSERTITEMA:
        return InsertItem(*state, reinterpret_cast<const COMBOBOXEXITEMA *>(lParam));
    case CBEM_INSERTITEMW:
        return InsertItem(*state, reinterpret_cast<const COMBOBOXEXITEMW *>(lParam));
    case CBEM_GETCOMBOCONTROL:
        return reinterpret_cast<LRESULT>(state->combo);
    case CBEM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(state->edit);
    case CBEM_HASEDITCHANGED:
        return state->changed ? TRUE : FALSE;
    case WM_COMMAND: {
        const auto from = reinterpret_cast<HWND>(lParam);
        // The null check keeps a command without a control from matching an edit that was never
        // created.
        if (from && from == state->edit)
            EditNotification(hwnd, *state, HIWORD(wParam));
        else if (from && from == state->combo)
            ComboNotification(hwnd, *state, HIWORD(wParam));
        return 0;
    }
    case WM_SETFOCUS:
        // When this is the edit, its EN_SETFOCUS is what begins the editing.
        SetFocus(TextWindow(*state));
        return 0;
    case WM_ENABLE:
        // Disabling the child combo box matters for the keys too, as it ignores picks while
        // disabled.
        for (HWND child : {state->combo, state->edit})
            if (child)
                EnableWindow(child, static_cast<BOOL>(wParam));
        return 0;
    case WM_SETFONT:
        for (HWND child : {state->combo, state->edit})
            if (child)
                SendMessage(child, WM_SETFONT, wParam, lParam);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return SendMessage(TextWindow(*state), message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Creates only the outer window. The child windows are made when it handles WM_CREATE, so they
// exist once this has succeeded.
BOOL CComboBoxEx::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id)
{
    return CreateEx(0, WC_COMBOBOXEX, "", style, rect, parent ? parent->m_hWnd : nullptr, id);
}
