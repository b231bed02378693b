/*
 * Helpers that the control window procedures share: sending notifications to a parent, copying and
 * reading window text, default painting, and driving a combo box's edit. Nearly all of them work
 * through synchronous messages, so a parent or edit has handled the message before the helper
 * returns. Only CFailureSwitch keeps state between calls.
 */
#include "platform/ui/ControlSupport.h"

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cstring>

void NotifyParent(HWND control, WORD code)
{
    const HWND parent = GetParent(control);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(control)), code),
                    reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParent(HWND control, NMHDR &header) { return NotifyWindow(control, GetParent(control), header); }

// The caller sets only the code (and any fields behind the header); window and id are overwritten
// here, even without a target.
LRESULT NotifyWindow(HWND control, HWND target, NMHDR &header)
{
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    return target ? SendMessage(target, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) : 0;
}

void NotifyParentOfFocus(HWND control, UINT focusMessage)
{
    NMHDR header;
    header.code = focusMessage == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS;
    NotifyParent(control, header);
}

void CopyTextTo(const std::string &text, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    // One byte is held back for the terminating zero: with size 4, "abcdef" arrives as "abc".
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

void PaintControl(HWND hwnd, UINT ctlColorMessage, const std::string &text, HICON icon)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(hwnd, &paint);
    if (!dc)
        return;
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(hwnd, WM_GETFONT, 0, 0)));
    // The brush is requested after the font is selected and before anything is drawn, so the
    // parent gets the context in time to set its colours. The fill must come first, or it would
    // cover the icon and text.
    const HBRUSH brush = SendControlColour(hwnd, dc, ctlColorMessage);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    if (icon)
        DrawIcon(dc, 0, 0, icon);
    if (!text.empty())
        DrawText(dc, text.c_str(), -1, &client, 0);
    EndPaint(hwnd, &paint);
}

std::string WindowTextOf(HWND hwnd)
{
    const int length = GetWindowTextLength(hwnd);
    // The extra byte takes the terminating zero. The resize then cuts the string to the count
    // really copied, so a text that shrank between the two calls leaves no zeros at the end.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowText(hwnd, text.data(), length + 1)));
    return text;
}

LRESULT ForwardToParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND parent = GetParent(hwnd);
    return parent ? SendMessage(parent, message, wParam, lParam) : 0;
}

bool EditSelectionMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    if (message != CB_GETEDITSEL && message != CB_SETEDITSEL && message != CB_LIMITTEXT)
        return false;
    // Preset for a box without an edit: the message still counts as taken, and its answer is
    // CB_ERR.
    result = CB_ERR;
    if (!edit)
        return true;
    if (message == CB_GETEDITSEL) {
        result = SendMessage(edit, EM_GETSEL, wParam, lParam);
    } else if (message == CB_SETEDITSEL) {
        // LOWORD the start, HIWORD the end, each -1 for none or the end.
        const auto range = static_cast<DWORD_PTR>(lParam);
        // Going through short keeps the sign: a HIWORD of 0xFFFF becomes -1, not 65535, so an
        // lParam of 0xFFFF0000 selects from 0 to the end.
        SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(range))), static_cast<short>(HIWORD(range)));
        result = TRUE;
    } else {
        SendMessage(edit, EM_LIMITTEXT, wParam, 0);
        result = TRUE;
    }
    return true;
}

void FillEdit(HWND edit, const std::string &text, bool &filling)
{
    // The flag must be up before WM_SETTEXT, since change notifications arrive during that call.
    // It is cleared on return whatever it was on entry, so calls must not be nested on one flag.
    filling = true;
    SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessage(edit, EM_SETSEL, 0, -1);
    filling = false;
}

// The messages form a set, not a count: switching one on twice still takes a single switch-off.
bool CFailureSwitch::Switch(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != CB_QX_FAIL)
        return false;
    if (lParam)
        m_failing.insert(static_cast<UINT>(wParam));
    else
        m_failing.erase(static_cast<UINT>(wParam));
    return true;
}
