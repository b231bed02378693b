#pragma once
// An HTML view: a child window of the class "Internet Explorer_Server" that shows one document
// and runs on a thread of its own (a single-threaded apartment), as mail previews and HTML mail
// editors do. The window answers the registered message "WM_HTML_GETOBJECT" with its document
// handed over through LresultFromObject, so that another thread gets a pointer it may call. The
// thread can be frozen (it then serves nothing) to stand for a view that hangs. Each document
// handed out is recorded ("html view gives its document"), so a test sees which asks a view
// answered.

#include "hosts/browser/HtmlDocumentStandIn.h"
#include "hosts/browser/WebBrowserStandIn.h"

#include "platform/com/Apartment.h"
#include "platform/sync/Waitable.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace browser_host {

class CHtmlViewThread {
public:
    inline static const char *const kWindowClass = "Internet Explorer_Server";

    // The view's window is a child of `parent` (a window of another thread); its document
    // records through `record`.
    CHtmlViewThread(HWND parent, CThreadCheck::Recorder record);
    ~CHtmlViewThread();
    CHtmlViewThread(const CHtmlViewThread &) = delete;
    CHtmlViewThread &operator=(const CHtmlViewThread &) = delete;

    HWND Window() const { return m_window; }
    // The user selects `text` in the view (nothing when empty), as a selection of `type` when
    // given (CHtmlDocumentStandIn::Select); runs on the view thread.
    void Select(const std::string &text, const std::string &type = "");
    // Adds a frame to the view's document: an embedded browser whose own document has `selected`
    // selected (nothing when empty). Runs on the view thread.
    void AddFrame(const std::string &selected);
    // Runs `change` on the view thread with the view's document (adding frames, for one).
    void OnDocument(const std::function<void(CHtmlDocumentStandIn &)> &change);
    // The thread stops serving messages until Thaw.
    void Freeze();
    void Thaw();

private:
    void Run(HWND parent, CThreadCheck::Recorder record);
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    HWND m_window = nullptr;
    std::shared_ptr<CApartment> m_apartment;
    CThreadCheck::Recorder m_record;
    CComPtr<CHtmlDocumentStandIn> m_document; // belongs to the view thread
    std::mutex m_freezeLock;
    std::condition_variable m_changed;
    bool m_frozen = false; // asked for
    bool m_stuck = false;  // the thread waits for the thaw
};

} // namespace browser_host
