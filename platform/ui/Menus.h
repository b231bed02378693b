#pragma once
// Popup menus without a screen: a menu is a record behind an HMENU (a number that is never reused,
// so a destroyed menu's handle is refused), with items of an id, a text or separator, a state
// (checked, disabled) and a bitmap, and the menu's style.
//
// TrackPopupMenu runs the menu modally on the calling thread: it hands what is shown (the items,
// their states and bitmaps, the position and the owner) to the installed menu presenter, which
// answers with the id of the chosen item or 0 for a dismissed menu. The default presenter (nobody
// there: unattended) writes the menu to standard error and dismisses it. A chosen item that is a
// separator, disabled or not in the menu dismisses it too. A choice is posted to the owner as
// WM_COMMAND (the id, 0), unless TPM_RETURNCMD asks for it as the result; TPM_NONOTIFY is kept.
// Submenus are not kept: DeleteMenu is RemoveMenu.

#include "platform/ui/Messages.h"

#include <string>
#include <vector>

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT MFT_STRING = MF_STRING;
constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
constexpr UINT MFS_ENABLED = MF_ENABLED;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_UNCHECKED = MF_UNCHECKED;
constexpr UINT MFS_CHECKED = MF_CHECKED;

constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_TYPE = 0x0010; // fType and dwTypeData together
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_BITMAP = 0x0080;
constexpr UINT MIIM_FTYPE = 0x0100;

constexpr DWORD MIM_STYLE = 0x00000010;
constexpr DWORD MNS_CHECKORBMP = 0x04000000;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;

struct MENUITEMINFOA {
    UINT cbSize = sizeof(MENUITEMINFOA);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    HBITMAP hbmpChecked = nullptr;
    HBITMAP hbmpUnchecked = nullptr;
    DWORD_PTR dwItemData = 0;
    LPSTR dwTypeData = nullptr;
    UINT cch = 0;
    HBITMAP hbmpItem = nullptr;
};
using MENUITEMINFO = MENUITEMINFOA;

struct MENUINFO {
    DWORD cbSize = sizeof(MENUINFO);
    DWORD fMask = 0;
    DWORD dwStyle = 0;
    UINT cyMax = 0;
    HBRUSH hbrBack = nullptr;
    DWORD dwContextHelpID = 0;
    DWORD_PTR dwMenuData = 0;
};

struct TPMPARAMS {
    UINT cbSize = sizeof(TPMPARAMS);
    RECT rcExclude;
};

HMENU CreatePopupMenu();
// FALSE for a handle that is not a live menu.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// MF_STRING (the text), MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
inline BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) { return AppendMenuA(menu, flags, id, text); }
// `item` by position (before it; past the end: at the end) or by command; the fields of fMask.
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA *info);
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA *info);
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA *info);
inline BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA *info) { return InsertMenuItemA(menu, item, byPosition, info); }
inline BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA *info) { return SetMenuItemInfoA(menu, item, byPosition, info); }
inline BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA *info) { return GetMenuItemInfoA(menu, item, byPosition, info); }
// MIM_STYLE only.
BOOL SetMenuInfo(HMENU menu, const MENUINFO *info);
BOOL GetMenuInfo(HMENU menu, MENUINFO *info);
// -1 for a handle that is not a live menu.
int GetMenuItemCount(HMENU menu);
// The id of the item at `position` (a separator's is the id it was given, usually 0); -1 (as UINT)
// when there is none.
UINT GetMenuItemID(HMENU menu, int position);
// Copies the text (cut to whole characters); returns its length, 0 for no item. A null buffer or a
// size of 0 gives the whole length.
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
inline int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) { return GetMenuStringA(menu, item, buffer, size, flags); }
// MF_CHECKED, MF_GRAYED, MF_DISABLED and MF_SEPARATOR of the item; -1 (as UINT) when there is none.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Return the item's previous check (MF_CHECKED or MF_UNCHECKED) or enabled state (MF_ENABLED,
// MF_GRAYED, MF_DISABLED); -1 (as DWORD or BOOL) when there is no item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// At screen point (x, y) for `owner`; see above. FALSE (0) for a dismissed menu, a menu that is not
// live or a window that is not.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT *rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS *params);

// What a tracked menu shows.
struct SShownMenuItem {
    UINT id = 0;
    std::string text;
    bool separator = false;
    UINT state = 0; // MF_CHECKED, MF_GRAYED, MF_DISABLED
    HBITMAP bitmap = nullptr;
};
struct SShownMenu {
    HMENU menu = nullptr;
    HWND owner = nullptr;
    POINT position;
    UINT flags = 0;
    DWORD style = 0; // MENUINFO's (MNS_CHECKORBMP)
    std::vector<SShownMenuItem> items;
    DWORD threadId = 0;
};

class IMenuPresenter {
public:
    virtual ~IMenuPresenter() = default;
    // Shows the menu on the thread that tracks it and returns the id of the chosen item, 0 when the
    // menu is dismissed.
    virtual UINT Present(const SShownMenu &menu) = 0;
};
// Installs the presenter for every thread (null: the default one). The caller keeps it alive until
// it is replaced.
void SetMenuPresenter(IMenuPresenter *presenter);
