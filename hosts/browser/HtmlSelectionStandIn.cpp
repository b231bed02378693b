/*
 * Hands out the type and text captured when the selection object was made. Each createRange call
 * makes a separate range with its own copy of the text, so ranges outlive the selection.
 */
#include "hosts/browser/HtmlSelectionStandIn.h"

#include "hosts/browser/HtmlTxtRangeStandIn.h"

#include "platform/win/TextConversion.h"

namespace browser_host {

HRESULT CHtmlSelectionStandIn::createRange(IDispatch **range)
{
    if (m_check.WrongThread("createRange"))
        return RPC_E_WRONG_THREAD;
    if (!range)
        return E_POINTER;
    *range = new CHtmlTxtRangeStandIn(m_check, m_text); // made with the caller's reference
    return S_OK;
}

HRESULT CHtmlSelectionStandIn::get_type(BSTR *type)
{
    if (m_check.WrongThread("selection type"))
        return RPC_E_WRONG_THREAD;
    if (!type)
        return E_POINTER;
    *type = Utf8ToBstr(m_type);
    return S_OK;
}

} // namespace browser_host
