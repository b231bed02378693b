/*
 * Passes an add-in's invalidate calls on to the function given at construction, with no id for the
 * whole ribbon or one control's id.
 */
#include "hosts/outlook/OfficeRibbonUI.h"

#include "hosts/outlook/OutlookFiles.h"

#include "platform/win/Bstr.h"

namespace outlook_host {

COfficeRibbonUI::COfficeRibbonUI(Invalidator invalidate)
    : m_check(Recorder()), m_invalidate(std::move(invalidate))
{
}

HRESULT COfficeRibbonUI::Invalidate()
{
    if (const HRESULT hr = Enter(m_check, "Invalidate"); hr != S_OK)
        return hr;
    // Empty after Detach; the call is still recorded and succeeds.
    if (m_invalidate)
        m_invalidate(std::nullopt);
    return S_OK;
}

HRESULT COfficeRibbonUI::InvalidateControl(BSTR controlId)
{
    const std::string id = BstrToUtf8(controlId);
    if (const HRESULT hr = Enter(m_check, "InvalidateControl", id); hr != S_OK)
        return hr;
    if (m_invalidate)
        m_invalidate(id);
    return S_OK;
}

} // namespace outlook_host
