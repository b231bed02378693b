/*
 * Implements the combo box window: entries and selection live in a per-window state, and the
 * window procedure turns messages into changes of it. An editable box also owns a child edit,
 * created on WM_CREATE, which holds the text and the focus. Picks by the user go through UserPick,
 * which updates the selection, then the edit, then tells the parent. Selections made by message
 * update the state and the edit without that notification. While the box fills the edit itself, a
 * flag keeps the resulting change from being reported as typing.
 */
#include "platform/ui/ComboBox.h"

#include "platform/ui/ControlSupport.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <strings.h>
#include <vector>

namespace {

struct SEntry {
    std::string text;
    DWORD_PTR data = 0;
};

// The selection is -1 or a valid index into the entries. Code that inserts, deletes or clears
// entries must adjust it, since the painting and text code index with it unchecked.
struct SComboState {
    std::vector<SEntry> entries;
    int selection = -1;
    HWND edit = nullptr;       // an editable box's
    bool fillingEdit = false;  // the box itself is setting the edit's text
    CFailureSwitch failing;
};

bool IsEditable(HWND hwnd)
{
    const DWORD type = StyleOf(hwnd) & CBS_TYPEMASK;
    return type == CBS_DROPDOWN || type == CBS_SIMPLE;
}

bool ValidIndex(const SComboState &state, WPARAM index)
{
    // The wrapper methods pass int indexes as WPARAM, so -1 arrives as a huge unsigned value. The
    // signed cast turns it back into a negative one.
    return static_cast<std::intptr_t>(index) >= 0 && index < state.entries.size();
}

// The first entry after `start` (-1: from the beginning) that matches, wrapping around.
LRESULT Find(const SComboState &state, WPARAM start, LPCSTR text, bool exact)
{
    if (!text)
        return CB_ERR;
    const std::size_t count = state.entries.size();
    // The start entry itself is tested last: with 3 entries and start 1 the order is 2, 0, 1. From
    // start 2, first is 3 and the remainder brings it to 0. With no entries the loop does not run,
    // so there is no division by zero.
    const std::size_t first = ValidIndex(state, start) ? start + 1 : 0;
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string &entry = state.entries[(first + i) % count].text;
        // The inexact search compares only as many characters as the text has, so "ab" finds
        // "Abc", and an empty text matches the first entry visited.
        const bool match = exact ? strcasecmp(entry.c_str(), text) == 0 : strncasecmp(entry.c_str(), text, length) == 0;
        if (match)
            return static_cast<LRESULT>((first + i) % count);
    }
    return CB_ERR;
}

LRESULT Insert(HWND hwnd, SComboState &state, std::intptr_t index, LPCSTR text)
{
    SEntry entry{text ? text : "", 0};
    std::size_t at;
    // A negative index comes only from CB_ADDSTRING, so only that message sorts. The new entry
    // goes before the first one that is greater: "B" added to "a", "c" lands at 1, and equal texts
    // stay in the order they were added.
    if (index < 0 && (StyleOf(hwnd) & CBS_SORT)) {
        auto position = std::find_if(state.entries.begin(), state.entries.end(), [&](const SEntry &other) {
            return strcasecmp(other.text.c_str(), entry.text.c_str()) > 0;
        });
        at = static_cast<std::size_t>(position - state.entries.begin());
    } else if (index < 0 || static_cast<std::size_t>(index) > state.entries.size()) {
        at = state.entries.size();
    } else {
        at = static_cast<std::size_t>(index);
    }
    state.entries.insert(state.entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
    // Keeps the same entry selected: with selection 2, an insertion at 2 moves it to 3 and one at
    // 3 leaves it. A selection of -1 is below any position and stays.
    if (state.selection >= static_cast<int>(at))
        ++state.selection;
    return static_cast<LRESULT>(at);
}

// An editable box shows its selected entry in its edit, selected whole (nothing for no selection).
void ShowSelectionInEdit(SComboState &state)
{
    if (!state.edit)
        return;
    FillEdit(state.edit, state.selection >= 0 ? state.entries[static_cast<std::size_t>(state.selection)].text : "",
             state.fillingEdit);
}

// An index outside the entries is ignored, so Up on the first entry and Down on the last do
// nothing instead of wrapping. Picking the entry that is already selected still notifies.
void UserPick(HWND hwnd, SComboState &state, std::intptr_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= state.entries.size() || !IsWindowEnabled(hwnd))
        return;
    // The state and the edit are updated before the parent hears of it, so its handler can already
    // read the new selection and text.
    state.selection = static_cast<int>(index);
    ShowSelectionInEdit(state);
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

// The edit of an editable box: Up and Down pick the box's entries.
LRESULT ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The parent here is the combo box, whose own WM_KEYDOWN case moves the selection and refills
    // this edit.
    if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN))
        return SendMessage(GetParent(edit), message, wParam, lParam);
    return EditWindowProc(edit, message, wParam, lParam);
}

void CreateEdit(HWND hwnd, SComboState &state)
{
    RECT client;
    GetClientRect(hwnd, &client);
    const DWORD style = WS_CHILD | WS_VISIBLE | ((StyleOf(hwnd) & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
    // The edit covers the whole client area, which is why the box itself paints no text when it
    // has one.
    state.edit = CreateWindowEx(0, "Edit", "", style, 0, 0, client.right, client.bottom, hwnd,
                                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kComboEditId)), nullptr, nullptr);
    if (state.edit)
        SetWindowLongPtr(state.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc));
}

// A drop-down list's text is its selected entry's (WM_SETTEXT is kept as any window's).
LRESULT SelectionText(HWND hwnd, const SComboState &state, UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::string selected = state.selection >= 0 ? state.entries[static_cast<std::size_t>(state.selection)].text : "";
    switch (message) {
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(selected.size());
    case WM_GETTEXT:
        // A room of 0 must return here, since wParam - 1 below would wrap around to a huge value.
        if (!lParam || wParam == 0)
            return 0;
        CopyTextTo(selected, reinterpret_cast<LPSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, INT_MAX)));
        // The room counts the NUL: a text of 5 characters with wParam 4 returns 3.
        return static_cast<LRESULT>(std::min<std::size_t>(selected.size(), wParam - 1));
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// What the edit tells its parent, the box tells its own.
LRESULT EditNotification(HWND hwnd, const SComboState &state, WORD code)
{
    static const std::map<WORD, WORD> kCodes{{EN_SETFOCUS, CBN_SETFOCUS}, {EN_KILLFOCUS, CBN_KILLFOCUS}, {EN_CHANGE, CBN_EDITCHANGE}};
    const auto it = kCodes.find(code);
    // Codes outside the map are dropped. So is EN_CHANGE while the box fills the edit, or the
    // parent would take a selection for typing.
    if (it != kCodes.end() && !(code == EN_CHANGE && state.fillingEdit))
        NotifyParent(hwnd, it->second);
    return 0;
}

} // namespace

// Asks for the length first, then lets the box write straight into the string. An invalid index
// makes the length negative and leaves the text empty.
void CComboBox::GetLBText(int index, std::string &text) const
{
    const int length = GetLBTextLen(index);
    if (length < 0) {
        text.clear();
        return;
    }
    // CB_GETLBTEXT writes the closing NUL too, so the buffer needs one byte more than the length.
    // The resize afterwards takes it off again.
    text.assign(static_cast<std::size_t>(length) + 1, '\0');
    ::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
}

LRESULT ComboBoxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SComboState *state = ControlState<SComboState>(hwnd);
    if (!state)
        return 0;
    // The failure switch comes before all else, so a message set to fail returns CB_ERR without
    // touching the entries.
    if (state->failing.Switch(message, wParam, lParam))
        return 0;
    if (state->failing.Fails(message))
        return CB_ERR;
    if (LRESULT result; EditSelectionMessage(state->edit, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_CREATE:
        if (IsEditable(hwnd))
            CreateEdit(hwnd, *state);
        return 0;
    case CB_ADDSTRING:
        return Insert(hwnd, *state, -1, reinterpret_cast<LPCSTR>(lParam));
    case CB_INSERTSTRING:
        // A negative index becomes the entry count here, so the entry is appended even in a box
        // with CBS_SORT.
        return Insert(hwnd, *state, static_cast<std::intptr_t>(wParam) < 0 ? static_cast<std::intptr_t>(state->entries.size())
                                                                          : static_cast<std::intptr_t>(wParam),
                      reinterpret_cast<LPCSTR>(lParam));
    case CB_DELETESTRING:
        if (!ValidIndex(*state, wParam))
            return CB_ERR;
        state->entries.erase(state->entries.begin() + static_cast<std::ptrdiff_t>(wParam));
        // Deleting the selected entry clears the selection, and deleting an earlier one moves it
        // down: selection 3 becomes 2 when entry 1 goes.
        if (state->selection == static_cast<int>(wParam))
            state->selection = -1;
        else if (state->selection > static_cast<int>(wParam))
            --state->selection;
        return static_cast<LRESULT>(state->entries.size());
    case CB_RESETCONTENT:
        state->entries.clear();
        state->selection = -1;
        ShowSelectionInEdit(*state);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case CB_GETCOUNT:
        return static_cast<LRESULT>(state->entries.size());
    case CB_GETCURSEL:
        return state->selection;
    case CB_SETCURSEL:
        state->selection = ValidIndex(*state, wParam) ? static_cast<int>(wParam) : -1;
        ShowSelectionInEdit(*state);
        InvalidateRect(hwnd, nullptr, TRUE);
        // Clearing the selection on purpose with -1 also returns CB_ERR, so that result does not
        // by itself mean a failure.
        return state->selection >= 0 ? state->selection : CB_ERR;
    case CB_GETLBTEXTLEN:
        return ValidIndex(*state, wParam) ? static_cast<LRESULT>(state->entries[wParam].text.size()) : CB_ERR;
    case CB_GETLBTEXT: {
        if (!ValidIndex(*state, wParam) || !lParam)
            return CB_ERR;
        const std::string &text = state->entries[wParam].text;
        // No room is passed with this message: the caller's buffer must hold the length from
        // CB_GETLBTEXTLEN plus one byte for the NUL.
        std::memcpy(reinterpret_cast<char *>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case CB_GETITEMDATA:
        return ValidIndex(*state, wParam) ? static_cast<LRESULT>(state->entries[wParam].data) : CB_ERR;
    case CB_SETITEMDATA:
        if (!ValidIndex(*state, wParam))
            return CB_ERR;
        state->entries[wParam].data = static_cast<DWORD_PTR>(lParam);
        return 0;
    case CB_FINDSTRINGEXACT:
        return Find(*state, wParam, reinterpret_cast<LPCSTR>(lParam), true);
    case CB_SELECTSTRING: {
        // Searches by prefix. When nothing matches, the selection and the edit stay as they were.
        const LRESULT found = Find(*state, wParam, reinterpret_cast<LPCSTR>(lParam), false);
        if (found != CB_ERR) {
            state->selection = static_cast<int>(found);
            ShowSelectionInEdit(*state);
        }
        return found;
    }
    case CB_QX_USERPICK:
        UserPick(hwnd, *state, static_cast<std::intptr_t>(wParam));
        return 0;
    case WM_KEYDOWN:
        // With no selection, Down gives 0 and picks the first entry, while Up gives -2, which
        // UserPick ignores.
        if (wParam == VK_DOWN || wParam == VK_UP)
            UserPick(hwnd, *state, state->selection + (wParam == VK_DOWN ? 1 : -1));
        return 0;
    case WM_COMMAND:
        // The check for an edit matters in a drop-down list: a command without a control has a
        // null lParam, which would equal the missing edit.
        return state->edit && reinterpret_cast<HWND>(lParam) == state->edit ? EditNotification(hwnd, *state, HIWORD(wParam)) : 0;
    case WM_SETFOCUS:
        if (state->edit)
            SetFocus(state->edit);
        return 0;
    case WM_LBUTTONDOWN:
        // In an editable box the resulting WM_SETFOCUS passes the focus on to the edit.
        SetFocus(hwnd);
        return 0;
    case WM_ENABLE:
        if (state->edit)
            EnableWindow(state->edit, static_cast<BOOL>(wParam));
        return 0;
    case WM_SETFONT:
        if (state->edit)
            SendMessage(state->edit, WM_SETFONT, wParam, lParam);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT:
        if (state->edit)
            return SendMessage(state->edit, message, wParam, lParam);
        return SelectionText(hwnd, *state, message, wParam, lParam);
    case WM_PAINT:
        PaintControl(hwnd, WM_CTLCOLOREDIT, state->edit || state->selection < 0 ? "" : state->entries[static_cast<std::size_t>(state->selection)].text);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
