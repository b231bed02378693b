#include "tests/hosts/browser/BrowserHostFixture.h"

#include "hosts/browser/HtmlDocumentStandIn.h"
#include "hosts/browser/HtmlViewThread.h"
#include "hosts/browser/WebBrowserStandIn.h"

#include "platform/browser/BrowserTypes.h"
#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/ole/Accessibility.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowQueries.h"
#include "testing/hosts_driver/HtmlViewFinder.h"
#include "platform/win/Library.h"
#include "platform/win/TextConversion.h"

#include <functional>
#include <mutex>

namespace {

using browser_host::CHtmlDocumentStandIn;
using browser_host::CWebBrowserStandIn;

// A frame window that no test shows bars in.
class CNoFrame final : public browser_host::IBrowserFrame {
public:
    HRESULT ShowBar(const CLSID &, bool) override { return E_NOTIMPL; }
    HWND FrameWindow() const override { return nullptr; }
};

// Takes over the string: it is freed once converted, so callers pass a BSTR they own and must not
// touch it afterwards.
std::string Text(BSTR text)
{
    std::string utf8 = BstrToUtf8(text);
    SysFreeString(text);
    return utf8;
}

// The type of a document's selection and the text of a range over it, as a caller reads them.
std::pair<std::string, std::string> SelectionOf(IHTMLDocument2 *document)
{
    CComPtr<IHTMLSelectionObject> selection;
    BSTR type = nullptr, text = nullptr;
    // The checks short-circuit, so selection is only dereferenced after get_selection has
    // succeeded.
    if (FAILED(document->get_selection(&selection)) || FAILED(selection->get_type(&type)))
        return {"(failed)", ""};
    CComPtr<IDispatch> range;
    CComPtr<IHTMLTxtRange> textRange;
    // The type string is already owned by this point, so the failure path passes it through Text
    // as well; returning without it would leak the string.
    if (FAILED(selection->createRange(&range)) || FAILED(range.QueryInterface(&textRange)) ||
        FAILED(textRange->get_text(&text)))
        return {Text(type), "(failed)"};
    return {Text(type), Text(text)};
}

using SSelections = std::vector<std::pair<std::string, std::string>>;

// The selection of each frame's document in the page's order, reached as a caller reaches it:
// the page's embedded objects (IOleContainer), each a browser (IWebBrowser2) with a document.
SSelections FrameSelections(IUnknown *page)
{
    SSelections selections;
    CComPtr<IOleContainer> container;
    CComPtr<IEnumUnknown> embedded;
    // A page that offers no container gives one marker entry, which cannot be mistaken for the
    // empty list of a page without frames.
    if (FAILED(page->QueryInterface(IOleContainer::Iid, reinterpret_cast<void **>(&container))) ||
        FAILED(container->EnumObjects(OLECONTF_EMBEDDINGS, &embedded)))
        return {{"(no container)", ""}};
    IUnknown *next = nullptr;
    // Asking for one object at a time lets the fetched count be null; S_FALSE at the end of the
    // list stops the loop.
    while (embedded->Next(1, &next, nullptr) == S_OK) {
        CComPtr<IUnknown> object;
        // Next hands out a reference. Attach adopts it without adding another, so the object is
        // released when this pass of the loop ends.
        object.Attach(next);
        CComPtr<IWebBrowser2> browser;
        CComPtr<IDispatch> documentDispatch;
        CComPtr<IHTMLDocument2> document;
        // A frame whose document cannot be reached still adds an entry, which keeps each entry's
        // index equal to the frame's place on the page.
        if (FAILED(object.QueryInterface(&browser)) || FAILED(browser->get_Document(&documentDispatch)) ||
            FAILED(documentDispatch.QueryInterface(&document)))
            selections.push_back({"(no document)", ""});
        else
            selections.push_back(SelectionOf(document));
    }
    return selections;
}

class HtmlViewTest : public BrowserHostTest {
protected:
    // COM is set up on the test's thread before the body runs and closed in the destructor, which
    // runs after the body's local smart pointers have released their objects.
    HtmlViewTest() { CoInitialize(nullptr); RegisterBrowserTypes(); }
    ~HtmlViewTest() override { CoUninitialize(); }
};

TEST_F(HtmlViewTest, TheSelectionReadsBackAsItsTypeAndARangeOverItsText)
{
    // The type follows from the text: an empty selection reads as "None" with empty text, any of
    // the others as "Text" with the text unchanged, punctuation included.
    const struct {
        const char *selected;
        const char *type;
    } cases[] = {{"", "None"}, {"555 1234", "Text"}, {"Call +1 (555) 123-4567 now", "Text"}};
    for (const auto &c : cases) {
        CComPtr<CHtmlDocumentStandIn> document;
        document.Attach(new CHtmlDocumentStandIn(1));
        document->Select(c.selected);
        EXPECT_EQ(SelectionOf(document), std::make_pair(std::string(c.type), std::string(c.selected))) << c.selected;
    }
}

TEST_F(HtmlViewTest, FramesAreEmbeddedBrowsersWhoseOwnDocumentsHoldTheirSelection)
{
    // Declared before the page and the browsers that are given it, so it is destroyed after them.
    CNoFrame window;
    CComPtr<CHtmlDocumentStandIn> page;
    page.Attach(new CHtmlDocumentStandIn(1));
    CComPtr<CWebBrowserStandIn> frames[2];
    for (auto &frame : frames) {
        frame.Attach(new CWebBrowserStandIn(1, window));
        page->AddFrame(static_cast<IWebBrowser2 *>(frame.p()));
    }
    // Only the second frame gets a selection, so reading the wrong frame, or the page in place of
    // a frame, would change the result.
    frames[1]->Document().Select("555 1234");

    EXPECT_EQ(FrameSelections(static_cast<IHTMLDocument2 *>(page.p())),
              (SSelections{{"None", ""}, {"Text", "555 1234"}}));

    CComPtr<IOleContainer> container;
    ASSERT_EQ(page.QueryInterface(&container), S_OK);
    CComPtr<IEnumUnknown> embedded;
    ASSERT_EQ(container->EnumObjects(OLECONTF_EMBEDDINGS, &embedded), S_OK);
    IUnknown *next = nullptr;

    // Reading past the end, skipping and copying the enumerator.
    IUnknown *objects[3] = {};
    // A value the enumerator has to overwrite: if Next left the count alone, the check for 2 would
    // see 99.
    ULONG fetched = 99;
    ASSERT_EQ(embedded->Reset(), S_OK);
    // Three are asked for and two exist, so the answer is S_FALSE with two objects delivered. Each
    // carries a reference, which the loop below gives back.
    EXPECT_EQ(embedded->Next(3, objects, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i)
        objects[i]->Release();
    ASSERT_EQ(embedded->Reset(), S_OK);
    // Skip(1) moves to the second frame and the copy is made there. Skip(5) then runs the original
    // past its end, yet the copy still delivers frames[1], so the two must not share a position.
    EXPECT_EQ(embedded->Skip(1), S_OK);
    CComPtr<IEnumUnknown> copy;
    ASSERT_EQ(embedded->Clone(&copy), S_OK);
    EXPECT_EQ(embedded->Skip(5), S_FALSE);
    ASSERT_EQ(copy->Next(1, objects, nullptr), S_OK) << "the copy keeps the place it was made at";
    // The cast goes through IWebBrowser2, the base by which the frame was added, so both sides
    // name the same IUnknown pointer.
    EXPECT_EQ(objects[0], static_cast<IUnknown *>(static_cast<IWebBrowser2 *>(frames[1].p())));
    objects[0]->Release();

    CComPtr<IEnumUnknown> links;
    ASSERT_EQ(container->EnumObjects(OLECONTF_LINKS, &links), S_OK);
    EXPECT_EQ(links->Next(1, &next, nullptr), S_FALSE) << "a page embeds frames, links nothing";
}

// A view thread owns a page whose second frame has "555 1234" selected, and serves calls until
// the test ends; the test's thread reaches the page through the hand-over of the accessibility
// library, as a window's caller does.
TEST_F(HtmlViewTest, AnotherThreadReadsAFramesSelectionAndPutsDesignModeOnTheViewThread)
{
    LRESULT answer = 0;
    std::shared_ptr<CApartment> view;
    // A manual-reset event, unset at first. The thread fills view and answer before setting it, so
    // both can be read once the wait returns.
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = StartThread([&] {
        CoInitialize(nullptr);
        view = CApartment::Current();
        CNoFrame window;
        CComPtr<CHtmlDocumentStandIn> page;
        page.Attach(new CHtmlDocumentStandIn(4));
        CComPtr<CWebBrowserStandIn> frames[2];
        for (auto &frame : frames) {
            frame.Attach(new CWebBrowserStandIn(4, window));
            page->AddFrame(static_cast<IWebBrowser2 *>(frame.p()));
        }
        frames[1]->Document().Select("555 1234");
        // Packs the page into a number that another thread can turn back into an interface
        // pointer. This has to happen on the thread that owns the page.
        answer = LresultFromObject(IHTMLDocument2::Iid, 0, static_cast<IHTMLDocument2 *>(page.p()));
        SetEvent(ready);
        // Calls from the test's thread are served while this loop runs, so the objects above stay
        // alive until it returns.
        RunMessageLoop();
        // Released by hand because the smart pointers' own destructors would run only after
        // CoUninitialize, when the thread's apartment is already closed.
        page.Release();
        for (auto &frame : frames)
            frame.Release();
        CoUninitialize();
    });
    WaitForSingleObject(ready, INFINITE);
    {
        // This block ends before the quit is posted, so the pointer is released while the view
        // thread still serves calls.
        CComPtr<IHTMLDocument2> page;
        ASSERT_EQ(ObjectFromLresult(answer, IHTMLDocument2::Iid, 0, reinterpret_cast<void **>(&page)), S_OK);
        // The page has no selection of its own; the one in its second frame does not show here.
        EXPECT_EQ(SelectionOf(page), std::make_pair(std::string("None"), std::string()));

        EXPECT_EQ(FrameSelections(page), (SSelections{{"None", ""}, {"Text", "555 1234"}}));

        // The rows build on each other: "Sideways" is refused and has to leave the "On" of the row
        // before it in place, and "Off" then shows that the mode can still change.
        const struct {
            const char *put;
            HRESULT result;
            const char *reads;
        } cases[] = {{"On", S_OK, "On"}, {"Sideways", E_INVALIDARG, "On"}, {"Off", S_OK, "Off"}};
        for (const auto &c : cases) {
            BSTR mode = Utf8ToBstr(c.put);
            EXPECT_EQ(page->put_designMode(mode), c.result) << c.put;
            SysFreeString(mode);
            BSTR now = nullptr;
            ASSERT_EQ(page->get_designMode(&now), S_OK);
            EXPECT_EQ(Text(now), c.reads) << c.put;
        }
    }
    // PostQuitMessage ends the loop of the thread that calls it, so it is posted to the view's
    // apartment to run there; called here it would leave the view thread looping.
    view->Post({[] { PostQuitMessage(0); }, {}});
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(ready);
    const auto records = BrowserRecords();
    // Two records for three puts: the accepted "On" and "Off" are written, the refused "Sideways"
    // is not.
    EXPECT_EQ(Count(records, "window 4: document designMode"), 2);
    EXPECT_LT(Find(records, "window 4: document designMode On"), Find(records, "window 4: document designMode Off"));
    EXPECT_EQ(Count(records, "window 4: wrong thread"), 0) << "every call ran on the view thread";
}

TEST_F(HtmlViewTest, AViewWindowHandsItsDocumentOverAndAFrozenViewTimesOut)
{
    WNDCLASS paneClass;
    paneClass.lpfnWndProc = &DefWindowProc;
    paneClass.lpszClassName = "qx_test_preview_pane";
    RegisterClass(&paneClass);
    HWND pane = CreateWindowEx(0, "qx_test_preview_pane", "Preview", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
    // The lock and the list are declared outside the view's block so that they outlive the view,
    // whose callback writes to them.
    std::mutex lock;
    std::vector<std::string> records;
    {
        browser_host::CHtmlViewThread view(pane, [&](const std::string &line) {
            std::lock_guard hold(lock);
            records.push_back(line);
        });
        view.Select("555 1234");

        const HWND found = testing_hosts::FindHtmlView(pane);
        ASSERT_EQ(found, view.Window());
        const HMODULE oleacc = LoadLibraryA("OLEACC.DLL");
        using ObjectFromLresultFunction = HRESULT (*)(LRESULT, REFIID, WPARAM, void **);
        // Looked up by name in the loaded library, as a program that does not link against it
        // would do; the last unpacking below uses the linked function instead.
        const auto fromLresult =
            GetProcAddressAs<ObjectFromLresultFunction>(oleacc, "ObjectFromLresult");
        ASSERT_NE(fromLresult, nullptr);
        // Registering the same string gives the same message number to whoever asks, which is how
        // sender and view agree on it.
        const UINT getObject = RegisterWindowMessage("WM_HTML_GETOBJECT");

        DWORD_PTR answer = 0;
        // The return value only tells whether the message was answered in time; the packed
        // document arrives in answer.
        ASSERT_NE(SendMessageTimeoutA(found, getObject, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
        {
            CComPtr<IHTMLDocument2> document;
            ASSERT_EQ(fromLresult(static_cast<LRESULT>(answer), IHTMLDocument2::Iid, 0,
                                  reinterpret_cast<void **>(&document)),
                      S_OK);
            BSTR mode = nullptr;
            ASSERT_EQ(document->get_designMode(&mode), S_OK);
            EXPECT_EQ(Text(mode), "Off");
            EXPECT_EQ(SelectionOf(document), std::make_pair(std::string("Text"), std::string("555 1234")));
        }

        view.Freeze();
        // Cleared first, so that the ERROR_TIMEOUT read below can only come from the send to the
        // frozen view.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SendMessageTimeoutA(found, getObject, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
        EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
        view.Thaw();
        ASSERT_NE(SendMessageTimeoutA(found, getObject, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0)
            << "a view that serves again answers again";
        CComPtr<IHTMLDocument2> again;
        EXPECT_EQ(ObjectFromLresult(static_cast<LRESULT>(answer), IHTMLDocument2::Iid, 0,
                                    reinterpret_cast<void **>(&again)),
                  S_OK);
        FreeLibrary(oleacc);
    }
    DestroyWindow(pane);
    std::lock_guard hold(lock);
    // rfind with position 0 tests for a prefix, so only lines that begin with "wrong thread" are
    // counted.
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string &line) { return line.rfind("wrong thread", 0) == 0; }),
              0);
}

} // namespace
