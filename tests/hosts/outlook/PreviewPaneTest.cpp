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

// The selected text of the HTML view below a window (the active explorer's, else the foreground
// inspector's) as an add-in on the main thread reads it: "(no view)", "(no library)",
// "(no answer)" or "(no document)" where that read stops.
std::string SelectedText(COutlookHost &host, bool inspector)
{
    std::string text;
    host.Run([&] {
        const HWND view = testing_hosts::FindHtmlView(inspector ? GetForegroundWindow() : ExplorerWindow(host));
        if (!view) {
            text = "(no view)";
            return;
        }
        const HMODULE oleacc = LoadLibraryA("OLEACC.DLL");
        if (!oleacc) {
            text = "(no library)";
            return;
        }
        using ObjectFromLresultFunction = HRESULT (*)(LRESULT, REFIID, WPARAM, void **);
        const auto fromLresult =
            reinterpret_cast<ObjectFromLresultFunction>(GetProcAddress(oleacc, "ObjectFromLresult"));
        DWORD_PTR answer = 0;
        CComPtr<IHTMLDocument2> document;
        CComPtr<IHTMLSelectionObject> selection;
        CComPtr<IDispatch> range;
        CComPtr<IHTMLTxtRange> textRange;
        BSTR selected = nullptr;
        if (!SendMessageTimeoutA(view, RegisterWindowMessage("WM_HTML_GETOBJECT"), 0, 0, SMTO_ABORTIFHUNG, 1000,
                                 &answer))
            text = "(no answer)";
        else if (FAILED(fromLresult(static_cast<LRESULT>(answer), IHTMLDocument2::Iid, 0,
                                    reinterpret_cast<void **>(&document))) ||
                 FAILED(document->get_selection(&selection)) || FAILED(selection->createRange(&range)) ||
                 FAILED(range.QueryInterface(&textRange)) || FAILED(textRange->get_text(&selected)))
            text = "(no document)";
        else
            text = BstrToUtf8(selected);
        SysFreeString(selected);
        FreeLibrary(oleacc);
    });
    return text;
}

std::string PreviewSelection(COutlookHost &host) { return SelectedText(host, false); }

TEST_F(OutlookHostTest, ThePreviewPanesSelectionIsReadThroughItsViewWindow)
{
    COutlookHost &host = Start();
    ASSERT_TRUE(host.SelectInPreview(1, "555 1234"));
    EXPECT_EQ(PreviewSelection(host), "555 1234");

    ASSERT_TRUE(host.FreezePreview(1, true));
    EXPECT_EQ(PreviewSelection(host), "(no answer)") << "a frozen view does not answer within 1000 ms";
    ASSERT_TRUE(host.FreezePreview(1, false));
    EXPECT_EQ(PreviewSelection(host), "555 1234");

    platform::InjectLibraryLoadFailure("OLEACC.DLL");
    EXPECT_EQ(PreviewSelection(host), "(no library)");
    platform::ClearLibraryLoadFailures();

    ASSERT_TRUE(host.TogglePreview(1));
    EXPECT_FALSE(host.SelectInPreview(1, "555 9999")) << "a hidden pane has no view";
    EXPECT_EQ(PreviewSelection(host), "(no view)");
    ASSERT_TRUE(host.TogglePreview(1));
    EXPECT_TRUE(host.SelectInPreview(1, "555 9999"));
    EXPECT_EQ(PreviewSelection(host), "555 9999");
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
        EXPECT_EQ(host.SelectInInspector(inspector, "555 1234"), std::string(c.reads) == "555 1234");
        ASSERT_TRUE(host.Foreground(true, inspector));
        EXPECT_EQ(SelectedText(host, true), c.reads) << static_cast<int>(c.form);
        EXPECT_TRUE(host.CloseInspector(inspector));
    }
}

} // namespace
