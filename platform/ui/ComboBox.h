#pragma once
// Combo boxes ("ComboBox") and MFC's CComboBox. Only a user's pick (the driver's CB_QX_USERPICK,
// or Up and Down) sends CBN_SELCHANGE; CB_SETCURSEL out of range clears the selection. Texts
// compare without case.
//
// A drop-down list (CBS_DROPDOWNLIST) shows its selected entry: WM_GETTEXT gives that entry's text.
// An editable box (CBS_DROPDOWN or CBS_SIMPLE) has a child "Edit" (id 1001, ES_AUTOHSCROLL with
// CBS_AUTOHSCROLL) that holds its text: the box's WM_GETTEXT and WM_SETTEXT are the edit's, the
// focus goes on to it, Up and Down in it pick entries, and a pick or CB_SETCURSEL puts the entry's
// text into it (before CBN_SELCHANGE), selected whole; CB_RESETCONTENT empties it. The edit's focus
// and changes reach the parent as CBN_SETFOCUS, CBN_KILLFOCUS and CBN_EDITCHANGE. WS_HSCROLL is
// kept as a style. CB_QX_FAIL (Controls.h) is the failure switch.

#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

LRESULT ComboBoxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

constexpr int kComboEditId = 1001;

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id)
    {
        return CreateEx(0, "ComboBox", "", style, rect, parent ? parent->m_hWnd : nullptr, id);
    }
    int AddString(const std::string &text)
    {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    }
    int InsertString(int index, const std::string &text)
    {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)); }
    int GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetLBTextLen(int index) const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0)); }
    void GetLBText(int index, std::string &text) const;
    int FindStringExact(int start, const std::string &text) const
    {
        return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text.c_str())));
    }
    int SelectString(int start, const std::string &text)
    {
        return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text.c_str())));
    }
    DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)); }
    int SetItemData(int index, DWORD_PTR data) { return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data))); }
};
