/*
 * Answers a ribbon callback's questions about its control from the id, tag and context fixed at
 * construction; each read passes Enter or Answer first, so it can be recorded or made to fail.
 */
#include "hosts/outlook/OfficeRibbonControl.h"

#include "hosts/outlook/OutlookFiles.h"

#include "platform/win/Bstr.h"

namespace outlook_host {

// The context is held by a counted pointer, so it lives at least as long as this object.
COfficeRibbonControl::COfficeRibbonControl(std::string id, std::string tag, IDispatch *context)
    : m_check(Recorder()), m_id(std::move(id)), m_tag(std::move(tag)), m_context(context)
{
}

HRESULT COfficeRibbonControl::get_Id(BSTR *id)
{
    return Answer(m_check, "IRibbonControl.Id", id, [&] { return Utf8ToBstr(m_id); });
}

HRESULT COfficeRibbonControl::get_Context(IDispatch **context)
{
    if (const HRESULT hr = Enter(m_check, "IRibbonControl.Context"); hr != S_OK)
        return hr;
    return Hand(m_context.p(), context);
}

HRESULT COfficeRibbonControl::get_Tag(BSTR *tag)
{
    return Answer(m_check, "IRibbonControl.Tag", tag, [&] { return Utf8ToBstr(m_tag); });
}

} // namespace outlook_host
