// The dialog keys of IsDialogMessage (Dialog.h).
#include "platform/ui/Dialog.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTable.h"

#include <algorithm>

namespace {

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
DWORD ExStyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE)); }

// The dialog's controls in tab order, child dialogs with WS_EX_CONTROLPARENT opened up.
void TabOrder(HWND parent, std::vector<HWND> &controls)
{
    for (HWND child : CWindowTable::Instance().ChildrenInZOrder(parent)) {
        // This test comes before the recursion, so a container that takes no input hides its whole
        // subtree from Tab.
        if (!AcceptsInput(child))
            continue;
        // A container opened up this way is never a stop itself, even with WS_TABSTOP; its
        // children take its place in the order.
        if (ExStyleOf(child) & WS_EX_CONTROLPARENT)
            TabOrder(child, controls);
        else if (StyleOf(child) & WS_TABSTOP)
            controls.push_back(child);
    }
}

// Tab runs across a child dialog that is part of its parent (WS_EX_CONTROLPARENT) and the parent.
HWND TabRoot(HWND dialog)
{
    // Each pass moves one level up, and both styles are tested again on the new window, so the
    // climb ends at the first dialog that is not an embedded child.
    while ((ExStyleOf(dialog) & WS_EX_CONTROLPARENT) && (StyleOf(dialog) & WS_CHILD) && GetParentWindow(dialog))
        dialog = GetParentWindow(dialog);
    return dialog;
}

// The dialog Escape ends: a child dialog that is part of its parent dialog (a page) leaves the
// key to that dialog, as the dialog manager sends its commands to the outermost such dialog.
HWND CancelTarget(HWND dialog)
{
    // The step runs after the body has set dialog to its parent, so each test looks at the new
    // level. The climb stops below a parent that was not made from a template, because its id is
    // 0.
    for (HWND parent = GetParentWindow(dialog);
         parent != nullptr && (StyleOf(dialog) & WS_CHILD) &&
         ((StyleOf(dialog) & DS_CONTROL) || (ExStyleOf(dialog) & WS_EX_CONTROLPARENT)) &&
         DialogTemplateId(parent) != 0;
         parent = GetParentWindow(dialog))
        dialog = parent;
    return dialog;
}

void MoveFocus(HWND dialog, HWND target)
{
    // TRUE in lParam says that wParam is a window handle and not a direction.
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
}

void Tab(HWND dialog, HWND focus, bool backwards)
{
    std::vector<HWND> controls;
    TabOrder(dialog, controls);
    if (controls.empty())
        return;
    auto at = std::find(controls.begin(), controls.end(), focus);
    std::size_t index;
    // When the focus is on no tab stop, Tab starts at the first control and Shift+Tab at the last.
    // Otherwise the modulo wraps: with 4 controls and the focus on 0, going back gives (0 + 3) % 4
    // = 3. Adding size - 1 avoids subtracting from an unsigned 0.
    if (at == controls.end())
        index = backwards ? controls.size() - 1 : 0;
    else
        index = (static_cast<std::size_t>(at - controls.begin()) + (backwards ? controls.size() - 1 : 1)) % controls.size();
    // The control's direct parent gets the message, which may be a nested child dialog and not the
    // root the walk began at.
    MoveFocus(GetParentWindow(controls[index]), controls[index]);
}

// Up/Left and Down/Right move to the previous or next radio button of the group and click it.
void Arrow(HWND focus, bool backwards)
{
    const std::vector<HWND> siblings = CWindowTable::Instance().ChildrenInZOrder(GetParent(focus));
    std::vector<HWND> group;
    for (HWND sibling : siblings) {
        // WS_GROUP marks the first control of a group. If the group collected so far holds the
        // focus it is complete; if not, it is dropped and collection starts again with this
        // sibling.
        if (StyleOf(sibling) & WS_GROUP) {
            if (std::find(group.begin(), group.end(), focus) != group.end())
                break;
            group.clear();
        }
        // Only radio buttons that accept input are collected, so an arrow key pressed on another
        // kind of control finds no match below and does nothing.
        if ((SendMessage(sibling, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) && AcceptsInput(sibling))
            group.push_back(sibling);
    }
    auto at = std::find(group.begin(), group.end(), focus);
    if (at == group.end() || group.size() < 2)
        return;
    // Wraps as Tab does: in a group of 3, going back from 0 gives (0 + 2) % 3 = 2.
    const std::size_t index =
        (static_cast<std::size_t>(at - group.begin()) + (backwards ? group.size() - 1 : 1)) % group.size();
    SetFocus(group[index]);
    SendMessage(group[index], BM_CLICK, 0, 0);
}

void Enter(HWND dialog, HWND focus)
{
    // A focused push button wins over the default button and is reported by its own id.
    if (focus && (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        SendMessage(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(focus)), 0), reinterpret_cast<LPARAM>(focus));
        return;
    }
    const auto definition = static_cast<DWORD>(SendMessage(dialog, DM_GETDEFID, 0, 0));
    // Without DC_HASDEFID in the high word the low word is no default id, so IDOK is used.
    const WORD id = HIWORD(definition) == DC_HASDEFID ? LOWORD(definition) : static_cast<WORD>(IDOK);
    const HWND button = GetDlgItem(dialog, id);
    // A disabled default button swallows Enter. With no such button the command is still sent,
    // with a null lParam.
    if (button && !IsWindowEnabled(button))
        return;
    SendMessage(dialog, WM_COMMAND, MAKELONG(id, 0), reinterpret_cast<LPARAM>(button));
}

} // namespace

// TRUE means the key was used up here; FALSE leaves the message to the caller's normal dispatch.
BOOL IsDialogMessage(HWND dialog, MSG *message)
{
    if (!message || !IsWindow(dialog) || message->message != WM_KEYDOWN)
        return FALSE;
    const HWND target = message->hwnd;
    if (target != dialog && (!target || !IsWindow(target)))
        return FALSE;
    // The control sees the message itself, so it can claim a single key, as a multiline edit does
    // with Return. The dialog window is not asked and claims nothing.
    const LRESULT code = target == dialog ? 0 : SendMessage(target, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message));
    if (code & (DLGC_WANTMESSAGE | DLGC_WANTALLKEYS))
        return FALSE;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (message->wParam) {
    case VK_RETURN:
        Enter(dialog, GetFocus());
        return TRUE;
    case VK_ESCAPE: {
        const HWND ending = CancelTarget(dialog);
        SendMessage(ending, WM_COMMAND, MAKELONG(static_cast<WORD>(IDCANCEL), 0),
                    reinterpret_cast<LPARAM>(GetDlgItem(ending, IDCANCEL)));
        return TRUE;
    }
    case VK_TAB:
        if (code & DLGC_WANTTAB)
            return FALSE;
        Tab(TabRoot(dialog), GetFocus(), shift);
        return TRUE;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        // Edit controls answer DLGC_WANTARROWS, so their arrow keys are not turned into radio
        // button moves.
        if (code & DLGC_WANTARROWS)
            return FALSE;
        Arrow(GetFocus(), message->wParam == VK_LEFT || message->wParam == VK_UP);
        return TRUE;
    case VK_F1:
        SendMessage(dialog, WM_HELP, 0, 0);
        return TRUE;
    default:
        return FALSE;
    }
}
