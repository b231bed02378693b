/*
 * Moves values between a dialog's controls and its variables, one call per field, in the direction
 * that m_bSaveAndValidate gives. An exchange function normally prepares its control through
 * CDataExchange first, which remembers it as the place for the focus, and then reads or writes it.
 * A value that doesn't pass brings up a message box and then Fail, whose exception leaves the
 * whole field list, so the fields after it stay untouched. A check such as DDV_MaxChars works on
 * the last prepared control and therefore has to follow its own field's call directly.
 */
#include "platform/ui/DataExchange.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/WindowTable.h"
#include "platform/win/TextConversion.h"

#include <cerrno>
#include <cstdlib>

namespace {

std::string TextOf(HWND control)
{
    CWnd *window = CWnd::FromHandle(control);
    return window ? window->GetWindowText() : std::string();
}

// Does not return: Fail throws after the box is closed, so callers may go on as if the value were
// valid.
void Complain(CDataExchange *dx, const char *text)
{
    MessageBox(dx->m_pDlgWnd->m_hWnd, text, "", MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

// Whole text as an integer within [low, high]; false otherwise.
bool ParseInteger(const std::string &text, long long low, long long high, long long &value)
{
    const char *begin = text.c_str();
    // strtoll leaves `end` at `begin` when it finds no number. Without this skip, the loop over
    // trailing spaces would move `end` across blank text and make it look parsed.
    while (*begin == ' ')
        ++begin;
    char *end = nullptr;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would reject
    // a good number.
    errno = 0;
    value = std::strtoll(begin, &end, 10);
    while (end && *end == ' ')
        ++end;
    // For a UINT, " 42 " passes, "42x" stops at the x, and "-1" and "4294967296" parse but fall
    // outside 0 to 4294967295.
    return end != begin && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// The value stays a long long until its range is checked, so the cast cannot cut it. On a failure
// `value` keeps what it had.
template <class Integer> void ExchangeInteger(CDataExchange *dx, int id, Integer &value, long long low, long long high)
{
    const HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        SetWindowText(control, std::to_string(value).c_str());
        return;
    }
    const std::string text = TextOf(control);
    // Text of spaces alone counts as empty; `low` and `high` are not consulted for it.
    if (text.find_first_not_of(' ') == std::string::npos) {
        value = 0;
        return;
    }
    long long parsed;
    if (!ParseInteger(text, low, high, parsed))
        Complain(dx, "Please enter an integer.");
    value = static_cast<Integer>(parsed);
}

} // namespace

HWND CDataExchange::PrepareCtrl(int id)
{
    m_lastControl = GetDlgItem(m_pDlgWnd->m_hWnd, id);
    m_lastIsEdit = false;
    return m_lastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    PrepareCtrl(id);
    m_lastIsEdit = true;
    return m_lastControl;
}

void CDataExchange::Fail()
{
    // TRUE says that the WPARAM is a window handle, the one form CDialog's handler acts on. A
    // failure while loading moves no focus.
    if (m_bSaveAndValidate && m_lastControl)
        m_pDlgWnd->SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_lastControl), TRUE);
    throw SFailure{};
}

void DDX_Text(CDataExchange *dx, int id, std::string &value)
{
    const HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = TextOf(control);
    else
        SetWindowText(control, value.c_str());
}

void DDX_Text(CDataExchange *dx, int id, CString &value)
{
    std::string text = value;
    DDX_Text(dx, id, text);
    value = text;
}

void DDX_Text(CDataExchange *dx, int id, int &value) { ExchangeInteger(dx, id, value, INT32_MIN, INT32_MAX); }

void DDX_Text(CDataExchange *dx, int id, UINT &value) { ExchangeInteger(dx, id, value, 0, UINT32_MAX); }

void DDX_Check(CDataExchange *dx, int id, int &value)
{
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(SendMessage(control, BM_GETCHECK, 0, 0));
    else
        SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange *dx, int id, int &value)
{
    const HWND first = dx->PrepareCtrl(id);
    const std::vector<HWND> siblings = CWindowTable::Instance().ChildrenInZOrder(GetParent(first));
    std::vector<HWND> group;
    bool inGroup = false;
    for (HWND sibling : siblings) {
        // Tested before WS_GROUP, because the first button usually carries that style itself and
        // would otherwise end its own group.
        if (sibling == first)
            inGroup = true;
        else if (inGroup && (GetWindowLongPtr(sibling, GWL_STYLE) & WS_GROUP))
            break;
        // Other controls inside the group take no index: radio, label, radio gives the indices 0
        // and 1.
        if (inGroup && (SendMessage(sibling, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            group.push_back(sibling);
    }
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
            if (SendMessage(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = static_cast<int>(i);
        return;
    }
    // A value that matches no index, such as -1, unchecks every button.
    for (std::size_t i = 0; i < group.size(); ++i)
        SendMessage(group[i], BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void DDX_CBIndex(CDataExchange *dx, int id, int &value)
{
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(SendMessage(control, CB_GETCURSEL, 0, 0));
    else
        SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void DDX_CBString(CDataExchange *dx, int id, CString &value)
{
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = TextOf(control);
    else
        SendMessage(control, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
}

void DDX_Control(CDataExchange *dx, int id, CWnd &control)
{
    // The exchange runs for loading and for saving, but a window is subclassed once. Later passes
    // skip PrepareCtrl too, so the last prepared control is then still that of an earlier field.
    if (!control.m_hWnd)
        control.SubclassWindow(dx->PrepareCtrl(id));
}

void DDV_MaxChars(CDataExchange *dx, const CString &value, int count)
{
    if (!dx->m_bSaveAndValidate) {
        SendMessage(dx->LastControl(), EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
        return;
    }
    // The limit counts UTF-16 units, not the bytes of the UTF-8 text: an "é" of two bytes counts
    // 1, an emoji of four bytes counts 2.
    if (static_cast<int>(Utf8ToUtf16(static_cast<const std::string &>(value)).size()) > count)
        Complain(dx, "Enter no more characters.");
}
