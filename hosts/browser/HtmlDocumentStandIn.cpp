#include "hosts/browser/HtmlDocumentStandIn.h"

#include "platform/win/TextConversion.h"

namespace browser_host {

HRESULT CHtmlDocumentStandIn::get_url(BSTR *url)
{
    if (m_check.WrongThread("get_url"))
        return RPC_E_WRONG_THREAD;
    if (!url)
        return E_POINTER;
    *url = Utf8ToBstr(m_url);
    return S_OK;
}

HRESULT CHtmlDocumentStandIn::put_url(BSTR url)
{
    if (m_check.WrongThread("put_url"))
        return RPC_E_WRONG_THREAD;
    m_url = BstrToUtf8(url);
    m_check.Record("document url " + m_url);
    return S_OK;
}

} // namespace browser_host
