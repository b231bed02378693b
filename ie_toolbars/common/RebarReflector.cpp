/*
 * Passes selected rebar messages to the owning toolbar first and then to the rebar's own handling,
 * both inside a single Handle call on the owner.
 */
#include "ie_toolbars/common/RebarReflector.h"

#include "ie_toolbars/common/K31Toolbar.h"

#include "platform/ui/ToolBar.h"

CRebarReflector::~CRebarReflector()
{
    if (m_hWnd)
        UnsubclassWindow();
}

LRESULT CRebarReflector::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool dropDown =
        message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR *>(lParam)->code == TBN_DROPDOWN;
    const bool forward =
        (message == WM_COMMAND || (dropDown && m_forwardDropDowns)) && m_owner && ::IsWindow(m_owner->m_hWnd);
    if (!forward)
        return CReBarCtrl::DefWindowProc(message, wParam, lParam);
    return m_owner->Handle(
        [&] {
            // The owner's result is dropped: the sender gets the rebar's answer, as it would
            // without the hook.
            m_owner->SendMessage(message, wParam, lParam);
            return CReBarCtrl::DefWindowProc(message, wParam, lParam);
        },
        LRESULT(0));
}
