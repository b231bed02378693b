/*
 * Declares the message numbers, structures and MFC-style wrapper through which callers drive a
 * report list. CListCtrl keeps no rows or selection of its own: its inline methods turn their
 * arguments into an LVM_ message to m_hWnd and cast the LRESULT back, so the state stays with the
 * window behind the handle. Structures travel by address in lParam, with mask bits saying which
 * fields count. In the other direction the list reports to its parent through NMITEMACTIVATE and
 * NMLVCUSTOMDRAW, and GetCellPaint reads back what a cell last showed.
 */
#pragma once
// List views ("SysListView32") in report mode, and MFC's CListCtrl. Columns live in the header
// child (Header.h). Geometry follows the text metric of the list's font: a row is a line high
// (or an image of the small image list, when taller) plus 2, the header a line plus 6. Rows
// scroll by whole rows, columns by pixels (LVM_SCROLL).
//
// A press or double-click of any button selects and focuses the row under the pointer (clearing
// the others; none on no row), takes the focus and then notifies the parent: NM_CLICK, NM_DBLCLK,
// NM_RCLICK, NM_RDBLCLK (NMITEMACTIVATE). A paint runs custom draw (NM_CUSTOMDRAW, NMLVCUSTOMDRAW)
// through the parent, which offers it to a subclassed list first; each cell keeps its last paint.

#include "platform/ui/CommonControls.h"
#include "platform/ui/Header.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Wnd.h"
#include "platform/win/String.h"

#include <string>
#include <vector>

LRESULT ListViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Styles.
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
// The four view types are values of a two-bit field, not flags: LVS_LIST (3) contains the bits of
// both LVS_REPORT (1) and LVS_SMALLICON (2). Compare (style & LVS_TYPEMASK) == LVS_REPORT; a plain
// & with LVS_REPORT would accept LVS_LIST too.
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_NOSCROLL = 0x2000;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;
// Extended styles are a separate word that reuses the values of the window styles: 0x0001 is
// LVS_REPORT there and LVS_EX_GRIDLINES here. They go through LVM_SETEXTENDEDLISTVIEWSTYLE, not
// the creation style.
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x0002;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// The offsets are those of the Win32 ANSI messages, matching the char text in LVITEM and LVCOLUMN.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_GETITEM = LVM_FIRST + 5;
constexpr UINT LVM_SETITEM = LVM_FIRST + 6;
constexpr UINT LVM_INSERTITEM = LVM_FIRST + 7;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_SCROLL = LVM_FIRST + 20;
constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
constexpr UINT LVM_GETCOLUMN = LVM_FIRST + 25;
constexpr UINT LVM_SETCOLUMN = LVM_FIRST + 26;
constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 27;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 45;
constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 46;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
constexpr UINT LVM_SETTOOLTIPS = LVM_FIRST + 74;
constexpr UINT LVM_GETTOOLTIPS = LVM_FIRST + 78;

constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
// Zero sets no condition, so the search accepts whichever row comes next.
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_FOCUSED = 0x0001;
constexpr int LVNI_SELECTED = 0x0002;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
// Negative, so neither can be mistaken for a width in pixels.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
// LVCFMT_LEFT is 0 and cannot be tested with &; mask the format first, then compare.
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
// 2 | 4 | 8 = 0x0E, so flags & LVHT_ONITEM is zero for LVHT_NOWHERE (1).
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;

// Serves both reading and writing. Only the fields named in mask count, and stateMask picks the
// bits of state that do. pszText is a bare pointer: for a read it must point to the caller's
// buffer, with its size, terminator included, in cchTextMax.
struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};

struct LVCOLUMN {
    UINT mask = 0;
    int fmt = 0;
    int cx = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};

// The caller fills pt; the other fields are results, and iItem -1 means no row was hit.
struct LVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};

// hdr has to stay first: WM_NOTIFY carries an NMHDR pointer, which the receiver casts to this type
// once it knows the code.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

// nmcd has to stay first for the same cast from NMHDR. The two colours are there for the handler
// to change before the cell is drawn.
struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iSubItem = 0;
};

// What a cell's last paint showed: its text, colours and the images drawn in it (image list
// draws inside the cell, the post-paint stage's included).
struct SCellPaint {
    std::string text;
    // CLR_NONE is outside the RGB range, whereas 0 would read as black.
    COLORREF textColour = CLR_NONE;
    COLORREF backColour = CLR_NONE;
    // The pointer only identifies the image list; this record does not keep it alive.
    std::vector<std::pair<const void *, int>> images; // image list, index
    RECT rect;
};
// FALSE when the cell has never been painted (on the list's thread).
BOOL GetCellPaint(HWND list, int row, int column, SCellPaint *paint);

using POSITION = void *;

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, const std::string &heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int column) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column))); }
    BOOL GetColumn(int column, LVCOLUMN *info) const { return static_cast<BOOL>(Send(LVM_GETCOLUMN, column, info)); }
    BOOL SetColumn(int column, const LVCOLUMN *info) { return static_cast<BOOL>(Send(LVM_SETCOLUMN, column, info)); }
    int GetColumnWidth(int column) const { return static_cast<int>(Send(LVM_GETCOLUMNWIDTH, column, nullptr)); }
    BOOL SetColumnWidth(int column, int width)
    {
        // The width takes the whole LPARAM rather than a 16-bit half, so LVSCW_AUTOSIZE arrives as
        // -1.
        return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width));
    }
    CHeaderCtrl *GetHeaderCtrl() const;

    int InsertItem(int index, const std::string &text, int image = -1);
    // wParam stays 0 because the position travels in item->iItem.
    int InsertItem(const LVITEM *item) { return static_cast<int>(Send(LVM_INSERTITEM, 0, item)); }
    BOOL SetItem(const LVITEM *item) { return static_cast<BOOL>(Send(LVM_SETITEM, 0, item)); }
    BOOL GetItem(LVITEM *item) const { return static_cast<BOOL>(Send(LVM_GETITEM, 0, item)); }
    BOOL SetItemText(int row, int column, const std::string &text);
    CString GetItemText(int row, int column) const;
    BOOL SetItemData(int row, DWORD_PTR data);
    DWORD_PTR GetItemData(int row) const;
    // Later rows move up by one, so delete several from the highest down: after removing row 2,
    // the former row 5 is row 4.
    BOOL DeleteItem(int row) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(row))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT, 0, nullptr)); }
    BOOL SetItemState(int row, UINT state, UINT mask);
    // Calls ::SendMessage directly because mask is a number and Send() takes a pointer as its last
    // argument; GetNextItem does the same with flags.
    UINT GetItemState(int row, UINT mask) const { return static_cast<UINT>(::SendMessage(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(row), mask)); }
    int GetNextItem(int row, int flags) const { return static_cast<int>(::SendMessage(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(row), flags)); }
    UINT GetSelectedCount() const { return static_cast<UINT>(Send(LVM_GETSELECTEDCOUNT, 0, nullptr)); }
    // Start of a selection walk: pass the result to GetNextSelectedItem, which advances it, until
    // it is null. Since null means the end, a bare row number would not do as a position: row 0
    // would look like the end.
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION &position) const;
    HIMAGELIST SetImageList(CImageList *list, int which);
    HIMAGELIST GetImageList(int which) const { return reinterpret_cast<HIMAGELIST>(Send(LVM_GETIMAGELIST, which, nullptr)); }
    BOOL GetItemRect(int row, RECT *rect, UINT code) const;
    BOOL GetSubItemRect(int row, int column, int area, RECT &rect) const;
    int HitTest(LVHITTESTINFO *info) const { return static_cast<int>(Send(LVM_HITTEST, 0, info)); }
    int HitTest(POINT point, UINT *flags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO *info) { return static_cast<int>(Send(LVM_SUBITEMHITTEST, 0, info)); }
    // cx may be negative; the cast wraps it to a large WPARAM, and it regains its sign when
    // narrowed to int.
    BOOL Scroll(SIZE size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }
    BOOL EnsureVisible(int row, BOOL partialOk) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), partialOk)); }
    // Both ends are included, so RedrawItems(3, 3) covers one row.
    BOOL RedrawItems(int first, int last) { return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last)); }
    int GetTopIndex() const { return static_cast<int>(Send(LVM_GETTOPINDEX, 0, nullptr)); }
    int GetCountPerPage() const { return static_cast<int>(Send(LVM_GETCOUNTPERPAGE, 0, nullptr)); }
    DWORD SetExtendedStyle(DWORD style)
    {
        // The zero wParam is an empty mask, which in Win32 means that style replaces the whole
        // set. To add one bit, combine it with GetExtendedStyle(): 0x0020 | 0x0001 = 0x0021 keeps
        // full-row selection and adds grid lines.
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, nullptr)); }
    HWND SetToolTips(HWND tips) { return reinterpret_cast<HWND>(SendMessage(LVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(tips))); }
    HWND GetToolTips() const { return reinterpret_cast<HWND>(Send(LVM_GETTOOLTIPS, 0, nullptr)); }

private:
    // Mutable so that the const GetHeaderCtrl() can do the attaching.
    mutable CHeaderCtrl m_header; // attached to the header child on first use
    // The cast to LPARAM drops const, so this also carries structures the list writes into, as in
    // GetItem and GetColumn; those methods take non-const pointers to keep read-only objects out.
    // The signed wParam lets a row or column of -1 keep its value when the receiver narrows it to
    // int.
    LRESULT Send(UINT message, std::intptr_t wParam, const void *lParam) const
    {
        return ::SendMessage(m_hWnd, message, static_cast<WPARAM>(wParam), reinterpret_cast<LPARAM>(lParam));
    }
};
