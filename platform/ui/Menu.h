/*
 * Holds one menu handle and forwards its inline calls to the free functions of the same name with
 * that handle filled in. Results and failures are those of the free functions. While m_hMenu is
 * null they fail as for a destroyed menu, because no live menu has a null handle.
 */
#pragma once
// MFC's CMenu over the popup menus of Menus.h: the object destroys its menu when it goes, unless the
// menu was detached.

#include "platform/ui/Menus.h"
#include "platform/win/String.h"

class CWnd;

class CMenu {
public:
    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    // Two objects with the same handle would both destroy it.
    CMenu(const CMenu &) = delete;
    CMenu &operator=(const CMenu &) = delete;

    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // Lends the handle to the free functions; the object still owns the menu.
    operator HMENU() const { return m_hMenu; }

    // The `::` is needed because the member hides the free function of the same name.
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr) { return ::AppendMenuA(m_hMenu, flags, id, text); }
    BOOL InsertMenuItem(UINT item, MENUITEMINFO *info, BOOL byPosition = FALSE) { return ::InsertMenuItemA(m_hMenu, item, byPosition, info); }
    BOOL SetMenuItemInfo(UINT item, MENUITEMINFO *info, BOOL byPosition = FALSE) { return ::SetMenuItemInfoA(m_hMenu, item, byPosition, info); }
    BOOL GetMenuItemInfo(UINT item, MENUITEMINFO *info, BOOL byPosition = FALSE) const { return ::GetMenuItemInfoA(m_hMenu, item, byPosition, info); }
    BOOL SetMenuInfo(const MENUINFO *info) { return ::SetMenuInfo(m_hMenu, info); }
    // The -1 for a dead menu turns into 4294967295 here, so check the handle before using this as
    // a loop bound.
    UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    int GetMenuString(UINT item, CString &text, UINT flags) const;
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    UINT CheckMenuItem(UINT item, UINT check) { return static_cast<UINT>(::CheckMenuItem(m_hMenu, item, check)); }
    UINT EnableMenuItem(UINT item, UINT enable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable)); }
    BOOL RemoveMenu(UINT item, UINT flags) { return ::RemoveMenu(m_hMenu, item, flags); }
    BOOL DeleteMenu(UINT item, UINT flags) { return ::DeleteMenu(m_hMenu, item, flags); }
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd *owner, const RECT *rect = nullptr);
    BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd *owner, const TPMPARAMS *params);

    // Assigning over a live handle leaves its menu in the table with no owner.
    HMENU m_hMenu = nullptr;
};
