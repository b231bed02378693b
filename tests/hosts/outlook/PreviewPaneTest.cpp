// The preview pane and HTML mail inspectors as an add-in reads them: an HTML view window below the
// Outlook window, on a thread of its own, whose document comes through the registered message and the
// accessibility library.
#include "tests/hosts/outlook/OutlookHostFixture.h"

#include "platform/browser/WebBrowser.h"
#include "platform/ole/Accessibility.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/WindowQueries.h"
#include "testing/hosts_driver/HtmlViewFinder.h"
#include "platform/win/Library.h"
#include "platform/win/LibraryFaults.h"
#include "platform/win/TextConversion.h"

#include <functional>

namespace {

using outlook_host::COutlookHost;

HWND ExplorerWindow(COutlookHost &host)
{
    CComPtr<IOleWindow> window;
    HWND hwnd = nullptr;
    CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
    if (explorer && SUCCEEDED(explorer->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&window))))
        window->GetWindow(&hwnd);
    return hwnd;
}

// The selected text of a document: "(no selection)" where that read stops.
std::string SelectionOf(IHTMLDocument2 *document)
{
    CComPtr<IHTMLSelectionObject> selection;
    CComPtr<IDispatch> range;
    CComPtr<IHTMLTxtRange> textRange;
    BSTR selected = nullptr;
    // Each call feeds the next, and the first failure ends the chain. createRange hands back a
    // plain IDispatch; the query for IHTMLTxtRange is what tells a text range from a selection of
    // controls, which has no text to read.
    if (FAILED(document->get_selection(&selection)) || FAILED(selection->createRange(&range)) ||
        FAILED(range.QueryInterface(&textRange)) || FAILED(textRange->get_text(&selected)))
        return "(no selection)";
    std::string text = BstrToUtf8(selected);
    SysFreeString(selected);
    return text;
}

// What `read` makes of the document of the HTML view below a window (the active explorer's, else
// the foreground inspector's) as an add-in on the main thread reaches it: "(no view)",
// "(no library)", "(no answer)" or "(no document)" where that stops.
std::string ReadView(COutlookHost &host, bool inspector,
                     const std::function<std::string(IHTMLDocument2 *)> &read)
{
    std::string text;
    host.Run([&] {
        const HWND view = testing_hosts::FindHtmlView(inspector ? GetForegroundWindow() : ExplorerWindow(host));
        if (!view) {
            text = "(no view)";
            return;
        }
        // Loaded anew on each read, which is why a failure injected between two reads shows in the
        // second one.
        const HMODULE oleacc = LoadLibraryA("OLEACC.DLL");
        if (!oleacc) {
            text = "(no library)";
            return;
        }
        using ObjectFromLresultFunction = HRESULT (*)(LRESULT, REFIID, WPARAM, void **);
        const auto fromLresult =
            GetProcAddressAs<ObjectFromLresultFunction>(oleacc, "ObjectFromLresult");
        DWORD_PTR answer = 0;
        CComPtr<IHTMLDocument2> document;
        // The view lives on another thread, so a plain send would block the main thread for as
        // long as the view is frozen; the time limit turns that into 0 after about 1000 ms at the
        // latest. From here on the outcomes are branches rather than early returns, so that
        // control still reaches FreeLibrary.
        if (!SendMessageTimeoutA(view, RegisterWindowMessage("WM_HTML_GETOBJECT"), 0, 0, SMTO_ABORTIFHUNG, 1000,
                                 &answer))
            text = "(no answer)";
        else if (FAILED(fromLresult(static_cast<LRESULT>(answer), IHTMLDocument2::Iid, 0,
                                    reinterpret_cast<void **>(&document))))
            text = "(no document)";
        else
            text = read(document);
        FreeLibrary(oleacc);
    });
    return text;
}

std::string SelectedText(COutlookHost &host, bool inspector)
{
    // A document without a readable text selection is folded into "(no document)" here;
    // FrameSelections calls SelectionOf directly and keeps "(no selection)" apart from it.
    return ReadView(host, inspector, [](IHTMLDocument2 *document) {
        const std::string text = SelectionOf(document);
        return text == "(no selection)" ? "(no document)" : text;
    });
}

std::string PreviewSelection(COutlookHost &host) { return SelectedText(host, false); }

// The selections of the document's frames, reached as an add-in does through IOleContainer:
// "[<frame's selection>]" each.
std::string FrameSelections(IHTMLDocument2 *page)
{
    // A page without frames gives "", which a test can tell from "(no container)", a document that
    // cannot be enumerated at all.
    CComPtr<IOleContainer> container;
    CComPtr<IEnumUnknown> embedded;
    if (FAILED(page->QueryInterface(IOleContainer::Iid, reinterpret_cast<void **>(&container))) ||
        FAILED(container->EnumObjects(OLECONTF_EMBEDDINGS, &embedded)))
        return "(no container)";
    std::string frames;
    // Next gives one object at a time with a reference already added; Attach takes that reference
    // over, so the object is released once at the end of its pass. The loop stops at the first
    // answer that is not S_OK.
    for (IUnknown *next = nullptr; embedded->Next(1, &next, nullptr) == S_OK;) {
        CComPtr<IUnknown> object;
        object.Attach(next);
        CComPtr<IWebBrowser2> browser;
        CComPtr<IDispatch> documentDispatch;
        CComPtr<IHTMLDocument2> document;
        // An object that is no browser, or whose document is not HTML, still adds its brackets, as
        // "[(no document)]", so the number and order of entries match the objects enumerated.
        frames +=
            "[" +
            (FAILED(object.QueryInterface(&browser)) || FAILED(browser->get_Document(&documentDispatch)) ||
                     FAILED(documentDispatch.QueryInterface(&document))
                 ? std::string("(no document)")
                 : SelectionOf(document)) +
            "]";
    }
    return frames;
}

TEST_F(OutlookHostTest, ThePreviewPanesSelectionIsReadThroughItsViewWindow)
{
    COutlookHost &host = Start();
    ASSERT_TRUE(host.SelectInPreview(1, "555 1234"));
    EXPECT_EQ(PreviewSelection(host), "555 1234");

    ASSERT_TRUE(host.FreezePreview(1, true));
    EXPECT_EQ(PreviewSelection(host), "(no answer)") << "a frozen view does not answer within 1000 ms";
    ASSERT_TRUE(host.FreezePreview(1, false));
    EXPECT_EQ(PreviewSelection(host), "555 1234");

    // The check under the injected fault is an EXPECT, so a mismatch does not leave the test
    // before the fault is cleared; an ASSERT would carry it into later reads.
    platform::InjectLibraryLoadFailure("OLEACC.DLL");
    EXPECT_EQ(PreviewSelection(host), "(no library)");
    platform::ClearLibraryLoadFailures();

    ASSERT_TRUE(host.TogglePreview(1));
    EXPECT_FALSE(host.SelectInPreview(1, "555 9999")) << "a hidden pane has no view";
    EXPECT_EQ(PreviewSelection(host), "(no view)");
    ASSERT_TRUE(host.TogglePreview(1));
    EXPECT_TRUE(host.SelectInPreview(1, "555 9999"));
    EXPECT_EQ(PreviewSelection(host), "555 9999");
    // The reads go from the main thread to a view on its own thread, so the records are searched
    // for a line that starts with "wrong thread"; -1 means there is none.
    EXPECT_EQ(Find(Records(), "wrong thread", true), -1);
}

TEST_F(OutlookHostTest, AnHtmlMailInspectorsSelectionIsReadThroughItsViewWindow)
{
    COutlookHost &host = Start();
    const struct {
        outlook_host::EMailForm form;
        const char *reads;
    } cases[] = {{outlook_host::EMailForm::HtmlRead, "555 1234"},
                 {outlook_host::EMailForm::HtmlCompose, "555 1234"},
                 {outlook_host::EMailForm::PlainText, "(no view)"},
                 {outlook_host::EMailForm::RichText, "(no view)"}};
    for (const auto &c : cases) {
        const int inspector = host.OpenMailInspector(c.form);
        ASSERT_GT(inspector, 0);
        // Selecting must succeed for just the rows that have a view. The conversion to std::string
        // makes this a comparison of text, not of pointers.
        EXPECT_EQ(host.SelectInInspector(inspector, "555 1234"), std::string(c.reads) == "555 1234");
        // ReadView finds an inspector through GetForegroundWindow, so this one must be in front
        // before it is read.
        ASSERT_TRUE(host.Foreground(true, inspector));
        EXPECT_EQ(SelectedText(host, true), c.reads) << static_cast<int>(c.form);
        EXPECT_TRUE(host.CloseInspector(inspector));
    }
}

TEST_F(OutlookHostTest, ASelectionInAFrameOfAViewIsReachedThroughItsContainer)
{
    COutlookHost &host = Start();
    EXPECT_EQ(ReadView(host, false, FrameSelections), "");
    ASSERT_TRUE(host.AddFrameToView(false, 1, ""));
    ASSERT_TRUE(host.AddFrameToView(false, 1, "555 1234"));
    EXPECT_EQ(ReadView(host, false, FrameSelections), "[][555 1234]");
    EXPECT_FALSE(host.AddFrameToView(false, 9, "555 1234"));

    const int html = host.OpenMailInspector(outlook_host::EMailForm::HtmlRead);
    const int plain = host.OpenMailInspector(outlook_host::EMailForm::PlainText);
    EXPECT_FALSE(host.AddFrameToView(true, plain, "555 1234")) << "a plain-text item has no view";
    ASSERT_TRUE(host.AddFrameToView(true, html, "555 4321"));
    // The plain-text inspector was opened last, so the HTML one is brought to the front first. The
    // answer then holds its single frame and not the two added to the explorer's view.
    ASSERT_TRUE(host.Foreground(true, html));
    EXPECT_EQ(ReadView(host, true, FrameSelections), "[555 4321]");
    EXPECT_EQ(Find(Records(), "wrong thread", true), -1);
}

} // namespace
