// CkiRoOLAddin and the text the user selected in an HTML view of Outlook: the preview pane of the
// active explorer, or the read mail in the foreground inspector. Outlook shows HTML in child
// windows of the class "Internet Explorer_Server" that run on threads of their own; the first of
// the window's views whose document has a selection is asked for its document through the
// accessibility library, and the selection is read from it, or from the frames it embeds. A view
// whose document is being edited (a mail being written) gives nothing.

#include "outlook_addin/kiRoOLAddin.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"
#include "outlook_addin/HtmlViewDocument.h"

#include "platform/browser/DeskBand.h"
#include "platform/browser/HtmlSelection.h"
#include "platform/ui/Focus.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/TextConversion.h"

#include <cstring>

namespace {

constexpr const char *kSelectionName = "GetSelectedTextFromPreviewPane";
constexpr const char *kInspectorClass = "rctrl_renwnd32";
constexpr const char *kHtmlViewClass = "Internet Explorer_Server";
constexpr const char *kSelText = "GetSelText";

void SelTextStep(const char *step) { TraceDebug(kSelText, step); }

// The text of a BSTR the caller owns, freed here.
std::string TakeNarrowText(BSTR text)
{
    std::string narrow = BstrToUtf8(text);
    SysFreeString(text);
    return narrow;
}

// The text of a selection's text range; "" when it cannot be read.
std::string RangeText(IHTMLSelectionObject *selection)
{
    CComPtr<IDispatch> range;
    if (FAILED(selection->createRange(&range)) || !range) {
        SelTextStep("7");
        return {};
    }
    const CComPtr<IHTMLTxtRange> textRange = Query<IHTMLTxtRange>(range);
    if (!textRange) {
        SelTextStep("8");
        return {};
    }
    SelTextStep("9");
    BSTR selected = nullptr;
    if (FAILED(textRange->get_text(&selected))) {
        SelTextStep("10");
        return {};
    }
    SelTextStep("11");
    return TakeNarrowText(selected);
}

// The document's own selection when it is text; "" otherwise: a control (an image, say) or
// nothing selected gives nothing to dial.
std::string OwnSelectedText(IHTMLDocument2 *document)
{
    CComPtr<IHTMLSelectionObject> selection;
    if (FAILED(document->get_selection(&selection)) || !selection) {
        SelTextStep("2");
        return {};
    }
    SelTextStep("3");
    BSTR type = nullptr;
    if (FAILED(selection->get_type(&type))) {
        SelTextStep("4");
        return {};
    }
    if (const std::string kind = TakeNarrowText(type); kind != "Text" && kind != "text") {
        SelTextStep("5");
        return {};
    }
    SelTextStep("6");
    return RangeText(selection);
}

} // namespace

void CkiRoOLAddin::GetSelectedTextFromPreviewPane(std::string &text, bool previewPane)
{
    TraceBegin(kSelectionName);
    int endLabel = 4;
    const HWND window = SelectionWindow(previewPane, endLabel);
    if (!window) {
        if (endLabel >= 0)
            TraceEnd(kSelectionName + std::to_string(endLabel));
        return;
    }
    const COleAccLibrary *oleacc = AccessibilityLibrary();
    if (!oleacc) {
        TraceEnd(std::string(kSelectionName) + "3");
        return;
    }
    SViewSearch search{oleacc, nullptr};
    EnumChildWindows(window, &CkiRoOLAddin::EnumPreviewPaneChildProc, reinterpret_cast<LPARAM>(&search));
    if (search.view)
        if (const CComPtr<IHTMLDocument2> document = oleacc->ViewDocument(search.view);
            document && !IsBeingEdited(document))
            GetSelText(document, text);
    TraceEnd(std::string(kSelectionName) + "4");
}

// The window whose HTML views show the selection: the active explorer's, or the foreground
// window when it is an inspector. Null with the end label, or -1 when no end is traced.
HWND CkiRoOLAddin::SelectionWindow(bool previewPane, int &endLabel)
{
    if (!previewPane) {
        const HWND foreground = GetForegroundWindow();
        endLabel = 0;
        if (!foreground)
            return nullptr;
        char className[256] = {};
        GetClassNameA(foreground, className, sizeof className);
        endLabel = -1;
        return std::strcmp(className, kInspectorClass) == 0 ? foreground : nullptr;
    }
    CComPtr<IDispatch> explorer;
    endLabel = 1;
    if (!m_spApplication || FAILED(m_spApplication->ActiveExplorer(&explorer)) || !explorer)
        return nullptr;
    endLabel = 2;
    const CComPtr<IOleWindow> oleWindow = Query<IOleWindow>(explorer);
    if (!oleWindow)
        return nullptr;
    endLabel = 5;
    HWND window = nullptr;
    oleWindow->GetWindow(&window);
    return window;
}

// The accessibility library, loaded at the first need and kept while the add-in lives; null
// (and tried again at the next need) when it cannot be loaded.
const COleAccLibrary *CkiRoOLAddin::AccessibilityLibrary()
{
    if (!m_oleacc || !m_oleacc->Loaded())
        m_oleacc = std::make_unique<COleAccLibrary>();
    return m_oleacc->Loaded() ? m_oleacc.get() : nullptr;
}

BOOL CkiRoOLAddin::EnumPreviewPaneChildProc(HWND child, LPARAM found)
{
    char className[100] = {};
    GetClassNameA(child, className, sizeof className);
    if (std::strcmp(className, kHtmlViewClass) != 0)
        return TRUE;
    auto &search = *reinterpret_cast<SViewSearch *>(found);
    std::string scratch;
    if (const CComPtr<IHTMLDocument2> document = search.oleacc->ViewDocument(child))
        GetSelText(document, scratch);
    if (scratch.empty())
        return TRUE;
    search.view = child;
    return FALSE;
}

void CkiRoOLAddin::GetSelText(IHTMLDocument2 *document, std::string &text)
{
    constexpr const char *kName = "::GetSelText";
    TraceBegin(kName);
    if (!text.empty()) {
        TraceEnd(std::string(kName) + "1");
        return;
    }
    SelTextStep("1");
    text = OwnSelectedText(document);
    if (!text.empty()) {
        SelTextStep("12");
        TraceEnd(std::string(kName) + "2");
        return;
    }
    SelTextStep("13");
    GetFramesSelText(document, text);
    TraceEnd(kName);
}

// The frames and other browsers the document embeds, depth-first, until one gives text.
void CkiRoOLAddin::GetFramesSelText(IHTMLDocument2 *document, std::string &text)
{
    CComPtr<IOleContainer> container;
    CComPtr<IEnumUnknown> embedded;
    if (FAILED(document->QueryInterface(IOleContainer::Iid, reinterpret_cast<void **>(&container)))) {
        SelTextStep("14");
        return;
    }
    if (FAILED(container->EnumObjects(OLECONTF_EMBEDDINGS, &embedded)) || !embedded) {
        SelTextStep("15");
        return;
    }
    SelTextStep("16");
    for (IUnknown *next = nullptr; text.empty() && embedded->Next(1, &next, nullptr) == S_OK;
         next = nullptr) {
        CComPtr<IUnknown> object;
        object.Attach(next);
        SelTextStep("17");
        CComPtr<IWebBrowser2> browser;
        CComPtr<IDispatch> frameDispatch;
        if (!object ||
            FAILED(object->QueryInterface(IWebBrowser2::Iid, reinterpret_cast<void **>(&browser)))) {
            SelTextStep("18");
            continue;
        }
        SelTextStep("19");
        if (FAILED(browser->get_Document(&frameDispatch)) || !frameDispatch) {
            SelTextStep("20");
            continue;
        }
        SelTextStep("21");
        const CComPtr<IHTMLDocument2> frame = Query<IHTMLDocument2>(frameDispatch);
        if (!frame) {
            SelTextStep("22");
            continue;
        }
        SelTextStep("23");
        GetSelText(frame, text);
        SelTextStep(text.empty() ? "24" : "25");
    }
    SelTextStep(text.empty() ? "26" : "27");
}
