/*
 * Builds a pop-up around a nested control list that shares the parent list's bar, and empties that
 * list when the pop-up is detached or destroyed.
 */
#include "hosts/outlook/OfficePopup.h"

namespace outlook_host {

COfficePopup::COfficePopup(COfficeControls *list) : COfficeControl(list, msoControlPopup)
{
    m_controls.Attach(new COfficeControls(list->Bar()));
}

// A caller may still hold the nested list, so its controls are let go explicitly.
COfficePopup::~COfficePopup() { m_controls->DetachAll(); }

HRESULT COfficePopup::get_Controls(IDispatch **controls)
{
    if (controls)
        *controls = nullptr;
    if (const HRESULT hr = Enter(m_check, "Controls", Caption()); hr != S_OK)
        return hr;
    return Hand(static_cast<CommandBarControls *>(m_controls.p()), controls);
}

void COfficePopup::Detach()
{
    COfficeControl::Detach();
    m_controls->DetachAll();
}

} // namespace outlook_host
