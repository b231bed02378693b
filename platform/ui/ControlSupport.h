#pragma once
// What the control class procedures share: their per-window state, notifying the parent and the
// default painting.

#include "platform/ui/Messages.h"
#include "platform/ui/WindowTable.h"

#include <memory>
#include <set>
#include <string>

// The control's state, made on first use; null when the window has gone. Used on the control's
// own thread only.
template <class State> State *ControlState(HWND hwnd)
{
    auto &table = CWindowTable::Instance();
    auto record = table.Find(hwnd);
    if (!record)
        return nullptr;
    std::lock_guard lock(table.Lock());
    if (!record->classData)
        record->classData = std::make_shared<State>();
    return static_cast<State *>(record->classData.get());
}

// WM_COMMAND with the control's id and `code` to its parent.
void NotifyParent(HWND control, WORD code);
struct NMHDR;
// WM_NOTIFY to the parent, the header's window and id filled in; the parent's answer.
LRESULT NotifyParent(HWND control, NMHDR &header);
// The same to `target` (0 without one).
LRESULT NotifyWindow(HWND control, HWND target, NMHDR &header);
// NM_SETFOCUS or NM_KILLFOCUS to the parent for a common control's WM_SETFOCUS or WM_KILLFOCUS.
void NotifyParentOfFocus(HWND control, UINT focusMessage);
// Copies at most size - 1 bytes of `text` and a terminating zero (nothing for no buffer).
void CopyTextTo(const std::string &text, LPSTR buffer, int size);
DWORD StyleOf(HWND hwnd);
// Paints as a control does by default: asks the parent for colours with `ctlColorMessage`, fills
// the client area with the brush, draws the icon (if any) and the text (if any).
void PaintControl(HWND hwnd, UINT ctlColorMessage, const std::string &text, HICON icon = nullptr);
std::string WindowTextOf(HWND hwnd);
// WM_COMMAND and WM_NOTIFY from a control's child windows, passed on to the control's parent.
LRESULT ForwardToParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A combo box's edit: CB_GETEDITSEL, CB_SETEDITSEL and CB_LIMITTEXT as its edit messages (CB_ERR
// without an edit); false for any other message.
bool EditSelectionMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);
// Puts `text` into a combo box's edit, selected whole, with `filling` set meanwhile (the box's own
// change, not the user's).
void FillEdit(HWND edit, const std::string &text, bool &filling);

// The combo boxes' failure switch (CB_QX_FAIL): the messages switched on.
class CFailureSwitch {
public:
    // Takes CB_QX_FAIL; true when `message` is it.
    bool Switch(UINT message, WPARAM wParam, LPARAM lParam);
    bool Fails(UINT message) const { return m_failing.count(message) != 0; }

private:
    std::set<UINT> m_failing;
};
