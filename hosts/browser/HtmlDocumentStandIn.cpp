/*
 * Answers callers about a document's address, design mode, selection and frames. Each method
 * checks the thread first, then its arguments. The selection and the frame list are handed out as
 * new objects holding copies, so a later change to the document leaves them as they were.
 */
#include "hosts/browser/HtmlDocumentStandIn.h"

#include "hosts/browser/EnumUnknownStandIn.h"
#include "hosts/browser/HtmlSelectionStandIn.h"
#include "hosts/standin/ShownChanges.h"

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
    const std::string text = BstrToUtf8(url);
    // The gate sees the address before anything changes; its failure is returned as it is, and
    // m_url keeps the old value. Without a gate every address is taken.
    if (m_urlGate)
        if (const HRESULT hr = m_urlGate(text); FAILED(hr)) {
            m_check.Record("document url " + text + " refused");
            return hr;
        }
    m_url = text;
    m_check.Record("document url " + m_url);
    // Told last, so that an observer that reads the document finds the new address.
    standin::ShownChanged();
    return S_OK;
}

HRESULT CHtmlDocumentStandIn::get_designMode(BSTR *mode)
{
    if (m_check.WrongThread("get_designMode"))
        return RPC_E_WRONG_THREAD;
    if (!mode)
        return E_POINTER;
    *mode = Utf8ToBstr(m_designMode);
    return S_OK;
}

HRESULT CHtmlDocumentStandIn::put_designMode(BSTR mode)
{
    if (m_check.WrongThread("put_designMode"))
        return RPC_E_WRONG_THREAD;
    const std::string wanted = BstrToUtf8(mode);
    // The comparison is exact, so "on" is refused with E_INVALIDARG and the mode stays.
    if (wanted != "On" && wanted != "Off" && wanted != "Inherit")
        return E_INVALIDARG;
    m_designMode = wanted;
    m_check.Record("document designMode " + m_designMode);
    return S_OK;
}

HRESULT CHtmlDocumentStandIn::get_selection(IHTMLSelectionObject **selection)
{
    if (m_check.WrongThread("get_selection"))
        return RPC_E_WRONG_THREAD;
    if (!selection)
        return E_POINTER;
    *selection = new CHtmlSelectionStandIn(m_check, m_selectionType, m_selection);
    return S_OK;
}

HRESULT CHtmlDocumentStandIn::EnumObjects(DWORD flags, IEnumUnknown **objects)
{
    if (m_check.WrongThread("EnumObjects"))
        return RPC_E_WRONG_THREAD;
    // Without OLECONTF_EMBEDDINGS in the flags the caller still gets an enumerator, but an empty
    // one.
    if (!objects)
        return E_POINTER;
    // Frames are the only objects a page embeds here.
    *objects = new CEnumUnknownStandIn(m_check, (flags & OLECONTF_EMBEDDINGS) ? m_frames
                                                                              : std::vector<CComPtr<IUnknown>>{});
    return S_OK;
}

} // namespace browser_host
