/*
 * Returns the text the range was made with, as a new string that the caller frees.
 */
#include "hosts/browser/HtmlTxtRangeStandIn.h"

#include "platform/win/TextConversion.h"

namespace browser_host {

HRESULT CHtmlTxtRangeStandIn::get_text(BSTR *text)
{
    if (m_check.WrongThread("range text"))
        return RPC_E_WRONG_THREAD;
    if (!text)
        return E_POINTER;
    *text = Utf8ToBstr(m_text);
    return S_OK;
}

} // namespace browser_host
