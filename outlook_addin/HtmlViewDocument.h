#pragma once
// The document of an HTML view window of Outlook (a mail's or the preview pane's), reached as
// another thread reaches it: the registered message "WM_HTML_GETOBJECT" sent to the window, its
// answer turned into a pointer by the accessibility library's ObjectFromLresult.

#include "platform/browser/WebBrowser.h"
#include "platform/ui/Messages.h"

// "OLEACC.DLL" loaded for as long as the object lives, its ObjectFromLresult and the registered
// message looked up once.
class COleAccLibrary {
public:
    COleAccLibrary();
    ~COleAccLibrary();
    COleAccLibrary(const COleAccLibrary &) = delete;
    COleAccLibrary &operator=(const COleAccLibrary &) = delete;

    // False also when the library lacks ObjectFromLresult.
    bool Loaded() const { return m_fromLresult != nullptr; }
    // The document of the view window; null when the window gives none, also when its thread
    // hangs or does not answer within 1000 ms.
    CComPtr<IHTMLDocument2> ViewDocument(HWND view) const;

private:
    using ObjectFromLresultFunction = HRESULT (*)(LRESULT result, REFIID riid, WPARAM wParam, void **object);

    HMODULE m_module;
    ObjectFromLresultFunction m_fromLresult = nullptr;
    UINT m_getObject = 0;
};

// True while the document is being edited (its designMode is "On"), and when that cannot be read.
bool IsBeingEdited(IHTMLDocument2 *document);
