/*
 * Handles the messages of push buttons, check boxes, radio buttons and group boxes, with a check
 * value and a pressed flag kept for each window. A mouse release after a press, the space key and
 * BM_CLICK all lead to Click, which updates the check of the automatic types, asks for a repaint
 * and then notifies the parent.
 */
#include "platform/ui/Button.h"

#include "platform/ui/ControlSupport.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct SButtonState {
    int check = BST_UNCHECKED;
    bool pressed = false;
};

DWORD TypeOf(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

bool IsRadio(HWND hwnd)
{
    const DWORD type = TypeOf(hwnd);
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The siblings of `hwnd`'s group, in tab order.
std::vector<HWND> GroupOf(HWND hwnd)
{
    const std::vector<HWND> siblings = CWindowTable::Instance().ChildrenInZOrder(GetParent(hwnd));
    std::vector<HWND> group;
    for (HWND sibling : siblings) {
        // A WS_GROUP sibling starts a new group. With A and C so marked in the order A, B, C, D,
        // the group of B is A, B, ending at C; for D, A and B are discarded at C and the result is
        // C, D.
        if (StyleOf(sibling) & WS_GROUP) {
            if (std::find(group.begin(), group.end(), hwnd) != group.end())
                break;
            group.clear();
        }
        group.push_back(sibling);
    }
    return group;
}

void Click(HWND hwnd)
{
    if (!IsWindowEnabled(hwnd))
        return;
    SButtonState *state = ControlState<SButtonState>(hwnd);
    switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
        state->check = state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case BS_AUTO3STATE:
        // Steps through unchecked, checked and indeterminate: 0, 1, 2, then 0 again.
        state->check = (state->check + 1) % 3;
        break;
    case BS_AUTORADIOBUTTON:
        // Only a click clears the rest of the group; BM_SETCHECK changes one button alone. Members
        // that are not radio buttons keep their check.
        for (HWND member : GroupOf(hwnd))
            if (member != hwnd && IsRadio(member))
                SendMessage(member, BM_SETCHECK, BST_UNCHECKED, 0);
        state->check = BST_CHECKED;
        break;
    default:
        break;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // Comes last, so the parent's handler already reads the new check value, and the state is not
    // used again should that handler destroy the button.
    NotifyParent(hwnd, BN_CLICKED);
}

LRESULT DialogCode(HWND hwnd)
{
    switch (TypeOf(hwnd)) {
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

} // namespace

LRESULT ButtonWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SButtonState *state = ControlState<SButtonState>(hwnd);
    if (!state)
        return 0;
    switch (message) {
    case BM_GETCHECK:
        return state->check;
    case BM_SETCHECK:
        state->check = static_cast<int>(wParam) % 3;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_GETSTATE:
        // The pressed bit lies above the check values 0 to 2, so a checked, pressed button gives 1
        // | 4 = 5.
        return state->check | (state->pressed ? 0x4 : 0);
    case BM_SETSTATE:
        state->pressed = wParam != 0;
        return 0;
    case BM_SETSTYLE:
        // Replaces the type bits only; others such as WS_GROUP must survive, as GroupOf depends on
        // them.
        SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(hwnd) & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_CLICK:
        Click(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        state->pressed = true;
        SetFocus(hwnd);
        return 0;
    case WM_LBUTTONUP:
        // The flag is cleared before the click is handled, and a release without a press does
        // nothing.
        if (std::exchange(state->pressed, false))
            Click(hwnd);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            Click(hwnd);
        return 0;
    case WM_GETDLGCODE:
        return DialogCode(hwnd);
    case WM_PAINT: {
        const DWORD type = TypeOf(hwnd);
        const bool pushButton = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
        PaintControl(hwnd, pushButton ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, WindowTextOf(hwnd));
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
