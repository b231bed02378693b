#pragma once
// Extended combo boxes ("ComboBoxEx32") and MFC's CComboBoxEx. The control holds a child combo box
// (a drop-down list: CBEM_GETCOMBOCONTROL) with the entries, and, when the control is editable
// (CBS_DROPDOWN), a child "Edit" over it (CBEM_GETEDITCONTROL; ES_AUTOHSCROLL with
// CBS_AUTOHSCROLL) that holds the control's text: WM_GETTEXT and WM_SETTEXT are the edit's, the
// focus goes on to it. A drop-down list control (CBS_DROPDOWNLIST) has no edit and shows its
// selection. The CB_ messages (CB_GETCOUNT, CB_RESETCONTENT, CB_GETCURSEL, CB_SETCURSEL, ...) go to
// the child combo box; CB_RESETCONTENT leaves the edit's text, CB_SETCURSEL and a user's pick put
// the entry's text into the edit (before CBN_SELCHANGE). The child combo box's notifications reach
// the parent as the control's own (its id and window).
//
// Editing: the edit gaining the focus sends the parent CBEN_BEGINEDIT; Enter, Escape or the loss of
// the focus then ends the editing with one CBEN_ENDEDITA (CBEN_ENDEDITW when the parent answers
// WM_NOTIFYFORMAT with NFR_UNICODE at creation), whose NMCBEENDEDIT says why (iWhy), whether the
// text changed, the entry that matches it exactly (or CB_ERR) and the text (cut to fit). Up and
// Down in the edit pick entries. The edit is the control's own subclass of an "Edit": a caller that
// subclasses it again (SetWindowLongPtr with GWLP_WNDPROC, passing what it does not take to the
// previous procedure with CallWindowProc) sees every message first: WM_GETDLGCODE, WM_MOUSEWHEEL,
// the keys.
//
// The failure switch CB_QX_FAIL (Controls.h) also takes CBEM_INSERTITEM, which then answers -1.

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommonControls.h"

LRESULT ComboBoxExWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr const char *WC_COMBOBOXEX = "ComboBoxEx32";

constexpr UINT CBEM_INSERTITEMA = WM_USER + 1;
constexpr UINT CBEM_GETCOMBOCONTROL = WM_USER + 6;
constexpr UINT CBEM_GETEDITCONTROL = WM_USER + 7;
constexpr UINT CBEM_HASEDITCHANGED = WM_USER + 10;
constexpr UINT CBEM_INSERTITEMW = WM_USER + 11;
constexpr UINT CBEM_INSERTITEM = CBEM_INSERTITEMA;
constexpr UINT CBEM_DELETEITEM = CB_DELETESTRING;

constexpr UINT CBEIF_TEXT = 0x01;
constexpr UINT CBEIF_IMAGE = 0x02;
constexpr UINT CBEIF_SELECTEDIMAGE = 0x04;
constexpr UINT CBEIF_OVERLAY = 0x08;
constexpr UINT CBEIF_INDENT = 0x10;
constexpr UINT CBEIF_LPARAM = 0x20;

constexpr UINT CBEN_BEGINEDIT = static_cast<UINT>(-804);
constexpr UINT CBEN_ENDEDITA = static_cast<UINT>(-805);
constexpr UINT CBEN_ENDEDITW = static_cast<UINT>(-806);
constexpr UINT CBEN_ENDEDIT = CBEN_ENDEDITA;

constexpr int CBENF_KILLFOCUS = 1;
constexpr int CBENF_RETURN = 2;
constexpr int CBENF_ESCAPE = 3;
constexpr int CBENF_DROPDOWN = 4;
constexpr int CBEMAXSTRLEN = 260;

// WM_NOTIFYFORMAT: which form of notification a window wants.
constexpr UINT WM_NOTIFYFORMAT = 0x0055;
constexpr LPARAM NF_QUERY = 3;
constexpr LRESULT NFR_ANSI = 1;
constexpr LRESULT NFR_UNICODE = 2;

// iItem: the index to insert at (0 to the count; -1 for the end). Of the mask only the text and
// the item data are kept. Char: char (A) or WCHAR (W).
template <class Char> struct COMBOBOXEXITEMT {
    UINT mask = 0;
    INT_PTR iItem = 0;
    Char *pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int iOverlay = 0;
    int iIndent = 0;
    LPARAM lParam = 0;
};
using COMBOBOXEXITEMA = COMBOBOXEXITEMT<char>;
using COMBOBOXEXITEMW = COMBOBOXEXITEMT<WCHAR>;
using COMBOBOXEXITEM = COMBOBOXEXITEMA;

template <class Char> struct NMCBEENDEDITT {
    NMHDR hdr;
    BOOL fChanged = FALSE;
    int iNewSelection = CB_ERR;
    Char szText[CBEMAXSTRLEN] = {};
    int iWhy = 0;
};
using NMCBEENDEDITA = NMCBEENDEDITT<char>;
using NMCBEENDEDITW = NMCBEENDEDITT<WCHAR>;
using NMCBEENDEDIT = NMCBEENDEDITA;

class CComboBoxEx : public CComboBox {
public:
    BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
    // The new entry's index, -1 when the control refuses it.
    int InsertItem(const COMBOBOXEXITEM *item)
    {
        return static_cast<int>(SendMessage(CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item)));
    }
    int DeleteItem(int index) { return static_cast<int>(SendMessage(CBEM_DELETEITEM, static_cast<WPARAM>(index))); }
    // The child windows (CWnd::FromHandle; null when there is none).
    CWnd *GetEditCtrl() const { return FromHandle(reinterpret_cast<HWND>(::SendMessage(m_hWnd, CBEM_GETEDITCONTROL, 0, 0))); }
    CWnd *GetComboBoxCtrl() const { return FromHandle(reinterpret_cast<HWND>(::SendMessage(m_hWnd, CBEM_GETCOMBOCONTROL, 0, 0))); }
};
