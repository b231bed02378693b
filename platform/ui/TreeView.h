/*
 * Gives callers the message interface of a tree control: opaque item handles, numeric codes, the
 * structures that messages point to, and a thin MFC wrapper over them. CTreeCtrl holds no item
 * data of its own. Its inline methods pack their arguments into wParam and lParam, send a TVM_
 * message to the control's window and cast the result back. Narrower methods such as GetChildItem
 * or DeleteAllItems go through one general method, so the packing and casting stay in one place.
 */
#pragma once
// Tree views ("SysTreeView32") and MFC's CTreeCtrl. Items are handles that a delete makes stale
// (refused from then on). An item is visible when all its ancestors are expanded. Rows are a line
// of the tree's font high plus 2 (or the image height, when taller), indented 19 pixels a level.
// Items beyond the client area are scrolled to: selecting an item or TVM_ENSUREVISIBLE shows it.
//
// Every change of the caret item (a click, Up/Down/Left/Right, TVM_SELECTITEM) sends TVN_SELCHANGED
// once the new item is the caret; none when the caret item is selected again. A handler may
// select another item: its own notification follows and that item stays selected.

#include "platform/ui/CommonControls.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Wnd.h"
#include "platform/win/String.h"

#include <string>

LRESULT TreeViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Declared without a body here, so a handle is a distinct pointer type that callers can compare
// and pass on but not dereference.
struct HTREEITEM__;
using HTREEITEM = HTREEITEM__ *;
// The three markers are small negative numbers cast to handles, so they are not null and don't
// look like ordinary item addresses. Going through the signed std::intptr_t sign-extends them to
// the full pointer width.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));

constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_INSERTITEM = TV_FIRST + 0;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_GETITEM = TV_FIRST + 12;
constexpr UINT TVM_SETITEM = TV_FIRST + 13;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;
constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;

// Relations for GetNextItem are plain values, not bits: TVGN_PARENT (3) is not TVGN_NEXT combined
// with TVGN_PREVIOUS. Compare them with ==.
constexpr UINT TVGN_ROOT = 0x0;
constexpr UINT TVGN_NEXT = 0x1;
constexpr UINT TVGN_PREVIOUS = 0x2;
constexpr UINT TVGN_PARENT = 0x3;
constexpr UINT TVGN_CHILD = 0x4;
constexpr UINT TVGN_FIRSTVISIBLE = 0x5;
constexpr UINT TVGN_NEXTVISIBLE = 0x6;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x7;
constexpr UINT TVGN_CARET = 0x9;
constexpr UINT TVE_COLLAPSE = 0x1;
constexpr UINT TVE_EXPAND = 0x2;
// Equals TVE_COLLAPSE | TVE_EXPAND, so a bit test for either one would also match a toggle;
// compare the whole code.
constexpr UINT TVE_TOGGLE = 0x3;
constexpr int TVSIL_NORMAL = 0;

// Bits for TVITEM::mask, naming the fields that take part in a get or set. TVIF_TEXT | TVIF_PARAM
// (0x0005) covers the text and lParam and leaves the images alone.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_EXPANDED = 0x0020;

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
// 0x0002 | 0x0004 = 0x0006. Test it with &, since a hit reports the icon or the label; the indent
// and the space right of the label are not part of it.
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;

// Notification codes are negative numbers held in an unsigned field: -402 becomes 0xFFFFFE6E in 32
// bits. Compare it as UINT, without widening a signed -402 first.
constexpr UINT TVN_SELCHANGED = static_cast<UINT>(-402);
constexpr UINT TVC_UNKNOWN = 0x0;
constexpr UINT TVC_BYMOUSE = 0x1;
constexpr UINT TVC_BYKEYBOARD = 0x2;

// Used in both directions: a set reads the fields chosen by mask, a get fills them. hItem names
// the item in both cases.
struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    // Says which bits of state count, so one state can change without disturbing the others.
    UINT stateMask = 0;
    // A plain pointer that the structure doesn't own. For a get, the caller supplies the buffer
    // here and its size in cchTextMax.
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};

struct TVINSERTSTRUCT {
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEM item;
};

// The caller fills in pt, in client coordinates; the hit test answers in flags and hItem.
struct TVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};

struct NMTREEVIEW {
    // Must stay the first member: a WM_NOTIFY handler receives an NMHDR pointer and casts it to
    // this structure once it has checked the code.
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};

class CTreeCtrl : public CWnd {
public:
    // The structure is passed by address, so it and the text it points to must stay alive until
    // the call returns.
    HTREEITEM InsertItem(const TVINSERTSTRUCT *insert)
    {
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(insert)));
    }
    // With the defaults, the new item becomes the last one at the top level.
    HTREEITEM InsertItem(const std::string &text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const std::string &text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
    // TVI_ROOT stands for the parent of all top-level items, so deleting it empties the tree.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code)
    {
        return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
    }
    // Const methods send through the global function with m_hWnd, while the changing methods use
    // the inherited SendMessage.
    BOOL GetItem(TVITEM *item) const { return static_cast<BOOL>(::SendMessage(m_hWnd, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(const TVITEM *item) { return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(item))); }
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const std::string &text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    BOOL GetItemImage(HTREEITEM item, int &image, int &selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    // Asks for a real first child, so it doesn't depend on the cChildren value stored in a TVITEM.
    BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }

    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const
    {
        // A null result means there is no such item, which is what ends a loop over siblings or
        // visible items.
        return reinterpret_cast<HTREEITEM>(::SendMessage(m_hWnd, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
    BOOL SelectItem(HTREEITEM item)
    {
        // Selection handlers can select something else in turn, so read GetSelectedItem afterwards
        // instead of assuming `item` is still the caret.
        return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
    }
    // Expands the item's parents and scrolls the least that shows it.
    BOOL EnsureVisible(HTREEITEM item)
    {
        return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
    }
    UINT GetCount() const { return static_cast<UINT>(::SendMessage(m_hWnd, TVM_GETCOUNT, 0, 0)); }
    HIMAGELIST SetImageList(CImageList *list, int which);
    HIMAGELIST GetImageList(int which) const
    {
        return reinterpret_cast<HIMAGELIST>(::SendMessage(m_hWnd, TVM_GETIMAGELIST, static_cast<WPARAM>(which), 0));
    }
    int SetItemHeight(int height) { return static_cast<int>(SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(height))); }
    int GetItemHeight() const { return static_cast<int>(::SendMessage(m_hWnd, TVM_GETITEMHEIGHT, 0, 0)); }
    BOOL GetItemRect(HTREEITEM item, RECT *rect, BOOL textOnly) const;
    HTREEITEM HitTest(POINT point, UINT *flags = nullptr) const;
};
