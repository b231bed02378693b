/*
 * Fetches the HTML document behind a view window and tells whether it is in edit mode. The
 * constructor does the lookups once; ViewDocument then sends the registered message and converts
 * the reply, giving a null pointer when the library function is absent or no reply comes.
 */
#include "outlook_addin/HtmlViewDocument.h"

#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Library.h"
#include "platform/win/TextConversion.h"

namespace {

constexpr UINT kAnswerMilliseconds = 1000;

} // namespace

// The initialisers run in the order the members are declared, so m_module must stay declared
// before m_fromLresult, which is looked up in it.
COleAccLibrary::COleAccLibrary()
    : m_module(LoadLibraryA("OLEACC.DLL")),
      m_fromLresult(m_module ? GetProcAddressAs<ObjectFromLresultFunction>(m_module, "ObjectFromLresult")
                             : nullptr),
      m_getObject(RegisterWindowMessage("WM_HTML_GETOBJECT"))
{
}

COleAccLibrary::~COleAccLibrary()
{
    if (m_module)
        FreeLibrary(m_module);
}

CComPtr<IHTMLDocument2> COleAccLibrary::ViewDocument(HWND view) const
{
    CComPtr<IHTMLDocument2> document;
    if (!m_fromLresult)
        return document;
    DWORD_PTR answer = 0;
    // A hung or busy view must not freeze Outlook's window: the add-in gives up on it.
    if (!SendMessageTimeoutA(view, m_getObject, 0, 0, SMTO_ABORTIFHUNG, kAnswerMilliseconds, &answer))
        return document;
    m_fromLresult(static_cast<LRESULT>(answer), IHTMLDocument2::Iid, 0, reinterpret_cast<void **>(&document));
    return document;
}

bool IsBeingEdited(IHTMLDocument2 *document)
{
    BSTR mode = nullptr;
    if (FAILED(document->get_designMode(&mode)))
        return true;
    // The comparison is exact, so "Off" and "Inherit" both count as not being edited.
    const bool editing = BstrToUtf8(mode) == "On";
    SysFreeString(mode);
    return editing;
}
