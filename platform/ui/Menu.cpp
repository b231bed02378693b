/*
 * Wraps one HMENU at a time: CreatePopupMenu and Attach refuse while a handle is held, so
 * DestroyMenu or Detach has to come first.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Wnd.h"

#include <utility>

BOOL CMenu::CreatePopupMenu()
{
    if (m_hMenu)
        return FALSE;
    m_hMenu = ::CreatePopupMenu();
    return m_hMenu ? TRUE : FALSE;
}

// The member is emptied before the menu is destroyed, so a second call returns FALSE.
BOOL CMenu::DestroyMenu()
{
    return m_hMenu ? ::DestroyMenu(std::exchange(m_hMenu, nullptr)) : FALSE;
}

BOOL CMenu::Attach(HMENU menu)
{
    if (m_hMenu || !::IsMenu(menu))
        return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() { return std::exchange(m_hMenu, nullptr); }

int CMenu::GetMenuString(UINT item, CString &text, UINT flags) const
{
    // This call only measures: "Open" gives 4, the buffer gets 5 for the terminator, and the
    // second call's count trims it to 4.
    const int length = ::GetMenuStringA(m_hMenu, item, nullptr, 0, flags);
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    buffer.resize(static_cast<std::size_t>(::GetMenuStringA(m_hMenu, item, buffer.data(), length + 1, flags)));
    text = buffer;
    return static_cast<int>(buffer.size());
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd *owner, const RECT *rect)
{
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}

BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd *owner, const TPMPARAMS *params)
{
    return ::TrackPopupMenuEx(m_hMenu, flags, x, y, owner ? owner->m_hWnd : nullptr, params);
}
