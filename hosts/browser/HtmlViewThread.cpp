/*
 * Keeps an HTML document and its child window on a separate thread. The constructor waits until
 * Run has made both; after that, changes reach the document through OnDocument, and other threads
 * get a pointer to it by sending the registered message to the window. Freeze and Thaw share two
 * flags under one lock to hold the thread still and let it go.
 */
#include "hosts/browser/HtmlViewThread.h"

#include "platform/browser/BrowserTypes.h"
#include "platform/com/CoApi.h"
#include "platform/ole/Accessibility.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/Window.h"

#include <mutex>

namespace browser_host {

namespace {

void RegisterViewClass(WNDPROC procedure)
{
    static std::once_flag once;
    std::call_once(once, [procedure] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = CHtmlViewThread::kWindowClass;
        RegisterClass(&windowClass);
    });
}

} // namespace

CHtmlViewThread::CHtmlViewThread(HWND parent, CThreadCheck::Recorder record)
{
    m_ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_thread = StartThread([this, parent, record = std::move(record)] { Run(parent, record); });
    WaitForSingleObject(m_ready, INFINITE);
}

CHtmlViewThread::~CHtmlViewThread()
{
    // A frozen thread would never take the quit task, and the wait below would not end, so it is
    // thawed first.
    Thaw();
    m_apartment->Post({[] { PostQuitMessage(0); }, {}});
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    CloseHandle(m_ready);
}

void CHtmlViewThread::Run(HWND parent, CThreadCheck::Recorder record)
{
    CoInitialize(nullptr);
    RegisterBrowserTypes();
    m_apartment = CApartment::Current();
    // Copied before the next line moves the recorder into the document.
    m_record = record;
    m_document.Attach(new CHtmlDocumentStandIn(std::move(record)));
    RegisterViewClass(&Procedure);
    m_window = CreateWindowEx(0, kWindowClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, parent, nullptr, nullptr,
                              nullptr);
    // Messages sent while the window is being created find no view here, and Procedure passes them
    // to DefWindowProc.
    SetWindowLongPtr(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Signalled only now, because the constructor's caller may use the window and the apartment at
    // once.
    SetEvent(m_ready);
    RunMessageLoop();
    DestroyWindow(m_window);
    m_document.Release();
    CoUninitialize();
}

LRESULT CHtmlViewThread::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static const UINT getObject = RegisterWindowMessage("WM_HTML_GETOBJECT");
    auto *view = reinterpret_cast<CHtmlViewThread *>(GetWindowLongPtr(window, GWLP_USERDATA));
    if (message != getObject || !view)
        return DefWindowProc(window, message, wParam, lParam);
    view->m_record("html view gives its document");
    // wParam comes from the asking side and goes into the marshalling; the result is a handle for
    // ObjectFromLresult, not a pointer.
    return LresultFromObject(IHTMLDocument2::Iid, wParam, static_cast<IHTMLDocument2 *>(view->m_document.p()));
}

void CHtmlViewThread::Select(const std::string &text, const std::string &type)
{
    OnDocument([&](CHtmlDocumentStandIn &document) { document.Select(text, type); });
}

void CHtmlViewThread::AddFrame(const std::string &selected)
{
    // The frames' browsers live in the view: no bars, no frame window of their own.
    class CInView final : public IBrowserFrame {
    public:
        HRESULT ShowBar(const CLSID &, bool) override { return E_NOTIMPL; }
        HWND FrameWindow() const override { return nullptr; }
    };
    // One object without state serves all frames, and being static it outlives them.
    static CInView inView;
    OnDocument([&](CHtmlDocumentStandIn &document) {
        CComPtr<CWebBrowserStandIn> frame;
        frame.Attach(new CWebBrowserStandIn(m_record, inView));
        frame->Document().Select(selected);
        document.AddFrame(static_cast<IWebBrowser2 *>(frame.p()));
    });
}

// The document belongs to the view's apartment, so Select and AddFrame also go through here
// instead of touching it from the caller's thread.
void CHtmlViewThread::OnDocument(const std::function<void(CHtmlDocumentStandIn &)> &change)
{
    m_apartment->Run([&] {
        change(*m_document);
        return S_OK;
    });
}

void CHtmlViewThread::Freeze()
{
    {
        // Released before the task is posted, as the task takes the same lock. A call while
        // already frozen returns without posting a second wait.
        std::lock_guard lock(m_freezeLock);
        if (m_frozen)
            return;
        m_frozen = true;
    }
    m_apartment->Post({[this] {
                           // A plain wait: the platform's own waits would serve sent messages.
                           std::unique_lock lock(m_freezeLock);
                           m_stuck = true;
                           m_changed.notify_all();
                           // Waiting releases the lock, which lets Freeze see m_stuck and Thaw
                           // clear m_frozen.
                           m_changed.wait(lock, [this] { return !m_frozen; });
                           m_stuck = false;
                       },
                       {}});
    // Back only once the thread is stuck, so that nothing sent after this is served.
    std::unique_lock lock(m_freezeLock);
    m_changed.wait(lock, [this] { return m_stuck; });
}

void CHtmlViewThread::Thaw()
{
    // Harmless when nothing is frozen, which the destructor relies on.
    std::lock_guard lock(m_freezeLock);
    m_frozen = false;
    m_changed.notify_all();
}

} // namespace browser_host
