/*
 * Opens a browser window with two toolbars and reports the lines that describe it whenever
 * something may have changed. Window messages and completed documents both end in Changed, which
 * posts a single Look to the window's thread; Look has Shows collect the lines and passes them to
 * m_shown. The flags that steer this have no lock, because they are used on the window's thread.
 * The destructor therefore stops the watching on that thread before it closes the window.
 */
#include "testing/desktop_session/BrowserClient.h"

#include "testing/desktop_session/PageText.h"

#include "platform/browser/WebBrowser.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowQueries.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace desktop_session {
namespace {

constexpr CLSID kServicesBand = MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD");
constexpr CLSID kCallControlBand = MakeGuid("6F6690B9-C5DB-4F08-8833-F2EF4DEE956B");
constexpr int kSearchBox = 2023;
constexpr int kDialBox = 2013;
constexpr int kLinesBox = 2035;

// The client of this process, and the procedure each watched window had before.
CBrowserClient *g_client = nullptr;
std::mutex g_watchedLock;
// Kept outside the client because WatchProc is a plain window procedure and gets nothing but the
// window handle to find its entry by.
std::map<HWND, WNDPROC> &Watched()
{
    static std::map<HWND, WNDPROC> watched;
    return watched;
}

std::string JoinedEntries(const std::vector<std::string> &items)
{
    std::string joined;
    for (const std::string &item : items)
        joined += (joined.empty() ? "" : " | ") + item;
    return joined;
}

std::string ButtonLine(const std::string &toolbar, const SToolbarButton &button)
{
    // Command 5 with the enabled and checked bits set and image 3 gives "services toolbar: button
    // 5 enabled checked image 3".
    std::string line = toolbar + ": button " + std::to_string(button.command) + " " +
                       ((button.state & TBSTATE_ENABLED) ? "enabled" : "disabled");
    if (button.state & TBSTATE_CHECKED)
        line += " checked";
    return line + " image " + std::to_string(button.image);
}

std::vector<std::string> ComboEntriesHere(HWND combo)
{
    std::vector<std::string> entries;
    // A failed count is CB_ERR, which is -1, so the loop does not run and the list stays empty.
    const auto count = SendMessage(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // The reported length leaves out the terminating zero that CB_GETLBTEXT also writes. For
        // "Ann" the buffer gets 4 characters and is then cut to the 3 that were copied.
        std::string text(static_cast<std::size_t>(SendMessage(combo, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
        text.resize(static_cast<std::size_t>(
            SendMessage(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        entries.push_back(text);
    }
    return entries;
}

} // namespace

// DWebBrowserEvents2 of the window's browser: a page shown is a change.
class CBrowserClient::CDocumentSink final : public CComObjectRoot<IDispatchWithoutTypeInfo<>> {
public:
    explicit CDocumentSink(CBrowserClient &client) : m_client(client) {}
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (dispid == DISPID_DOCUMENTCOMPLETE)
            m_client.Changed();
        return S_OK;
    }

protected:
    void *FindInterface(REFIID riid) override
    {
        // A connection point asks its sink for the event interface before it accepts it, so
        // advising would fail without this answer. The event interface is a dispinterface, for
        // which the IDispatch pointer serves.
        if (riid == DIID_DWebBrowserEvents2)
            return static_cast<IDispatch *>(this);
        return CComObjectRoot::FindInterface(riid);
    }

private:
    CBrowserClient &m_client;
};

CBrowserClient::CBrowserClient(CShownLines::Report report)
    : m_shown(std::move(report)), m_driver(m_browser, m_ui)
{
    // Must be set before a window is subclassed, since WatchProc reaches the client only through
    // this pointer.
    g_client = this;
    m_window = m_browser.OpenWindow();
    m_frame = m_browser.Window(m_window);
    m_services = m_driver.BandWindow(m_window, kServicesBand);
    m_callControl = m_driver.BandWindow(m_window, kCallControlBand);
    if (!m_frame || !m_services || !m_callControl)
        throw std::runtime_error("the browser window lacks a toolbar");
    for (HWND band : {m_services, m_callControl}) {
        m_ui.WaitForPosted(band);
        // A toolbar on another thread would call Changed there and race on the flags that have no
        // lock, so such a window is refused.
        if (GetWindowThreadProcessId(band, nullptr) != m_frame->ThreadId())
            throw std::runtime_error("a toolbar runs on a thread other than its window's");
    }
    m_frame->Run([this] {
        // The stand-in leaves a band's container hidden; it stands for the site window the
        // browser shows the band in.
        for (HWND band : {m_services, m_callControl})
            ::ShowWindow(::GetParent(band), SW_SHOW);
        Watch();
        Look();
    });
}

CBrowserClient::~CBrowserClient()
{
    // Taking the procedures back first keeps the messages of the closing window from posting looks
    // for a client that is going away.
    if (m_frame)
        m_frame->Run([this] { Unwatch(); });
    m_browser.CloseWindow(m_window);
    g_client = nullptr;
}

LRESULT CBrowserClient::WatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = nullptr;
    {
        // The lock covers only the search. The previous procedure may send messages to other
        // watched windows, which come back here on the same thread and take the lock again.
        std::lock_guard lock(g_watchedLock);
        const auto found = Watched().find(hwnd);
        if (found != Watched().end())
            previous = found->second;
    }
    // The message has not been handled yet, but the look is only posted, so it sees the result.
    // Look itself sends messages to these windows; without the m_looking test every look would
    // cause the next one, without end.
    if (g_client && !g_client->m_looking)
        g_client->Changed();
    return previous ? CallWindowProc(previous, hwnd, message, wParam, lParam)
                    : DefWindowProc(hwnd, message, wParam, lParam);
}

void CBrowserClient::Watch()
{
    std::vector<HWND> windows;
    for (HWND band : {m_services, m_callControl}) {
        windows.push_back(band);
        // The enumeration also visits children of children, such as the edit field inside a combo
        // box. The callback cannot capture, so the list travels in the LPARAM.
        EnumChildWindows(
            band,
            [](HWND child, LPARAM list) -> BOOL {
                reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
    }
    for (HWND window : windows) {
        std::lock_guard lock(g_watchedLock);
        // Subclassing a window twice would store WatchProc as its own previous procedure, and the
        // next message would call itself forever.
        if (Watched().count(window))
            continue;
        Watched()[window] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CBrowserClient::WatchProc)));
    }
    // Look calls this again and again, but the sink is connected only the first time. It holds a
    // reference to this client, so Unwatch has to disconnect it while the client still exists.
    if (!m_sink) {
        m_sink.Attach(new CDocumentSink(*this));
        AtlAdvise(m_frame->RawBrowser(), m_sink, DIID_DWebBrowserEvents2, &m_sinkCookie);
    }
}

void CBrowserClient::Unwatch()
{
    // Set first, so that looks already posted do nothing when they run and Changed posts no more.
    m_ending = true;
    if (m_sinkCookie)
        AtlUnadvise(m_frame->RawBrowser(), DIID_DWebBrowserEvents2, m_sinkCookie);
    m_sinkCookie = 0;
    m_sink.Release();
    // A window on which another procedure was put after this one keeps calling it; it passes on.
    std::lock_guard lock(g_watchedLock);
    for (auto found = Watched().begin(); found != Watched().end();) {
        // Only a window whose current procedure is still WatchProc gets its old one back; doing so
        // elsewhere would cut the later procedure out of the chain. The entry of such a window
        // stays in the map, because WatchProc still needs it to pass messages on.
        if (GetWindowLongPtr(found->first, GWLP_WNDPROC) ==
            reinterpret_cast<LONG_PTR>(&CBrowserClient::WatchProc)) {
            SetWindowLongPtr(found->first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second));
            found = Watched().erase(found);
        } else {
            ++found;
        }
    }
}

void CBrowserClient::Changed()
{
    // A burst of messages becomes one look: while one is due, further changes add nothing, as that
    // look will see them too.
    if (m_lookDue || m_ending)
        return;
    m_lookDue = true;
    PostThreadTask(m_frame->ThreadId(), [this] {
        // Cleared before the look, so that a call of Changed made while it runs can post another
        // one.
        m_lookDue = false;
        if (!m_ending)
            Look();
    });
}

void CBrowserClient::Look()
{
    m_looking = true;
    // A window the toolbars made since is watched from now on.
    Watch();
    const std::vector<std::string> lines = Shows();
    m_looking = false;
    m_shown.Show(lines);
}

std::vector<std::string> CBrowserClient::Shows()
{
    std::vector<std::string> lines;
    const struct {
        const char *name;
        HWND band;
    } toolbars[] = {{"services toolbar", m_services}, {"call-control toolbar", m_callControl}};
    for (const auto &toolbar : toolbars) {
        for (const SToolbarButton &button : ToolbarButtons(toolbar.band))
            if (!(button.style & BTNS_SEP) && !button.hidden)
                lines.push_back(ButtonLine(toolbar.name, button));
        // Both toolbars are asked; one without a dial box yields null and adds no line.
        if (const HWND dial = ::GetDlgItem(toolbar.band, kDialBox))
            lines.push_back(std::string(toolbar.name) + ": dial box " +
                            (IsWindowEnabled(dial) ? "enabled" : "disabled"));
    }
    if (const HWND box = ::GetDlgItem(m_callControl, kLinesBox))
        lines.push_back(std::string("call-control toolbar: lines box ") +
                        (IsWindowEnabled(box) ? "enabled" : "disabled") + " [" +
                        JoinedEntries(ComboEntriesHere(box)) + "]");
    const std::vector<browser_host::SNavigation> navigations = m_frame->Navigations();
    // The number of stored page lines is also the index of the first navigation not yet read. With
    // 2 lines stored and 3 navigations only index 2 is read, yet every view lists all the pages so
    // far.
    for (std::size_t index = m_pages.size(); index < navigations.size(); ++index)
        m_pages.push_back(PageLine(navigations[index].url));
    lines.insert(lines.end(), m_pages.begin(), m_pages.end());
    return lines;
}

bool CBrowserClient::Act(const std::string &verb, const std::string &argument)
{
    if (verb == "search") {
        const HWND box = ::GetDlgItem(m_services, kSearchBox);
        const auto edit = reinterpret_cast<HWND>(::SendMessage(box, CBEM_GETEDITCONTROL, 0, 0));
        // The order matters: the band gets the focus, then the text is replaced, then Enter is
        // sent. The first step that fails skips the rest and makes the act fail.
        return edit && m_browser.FocusBand(m_window, kServicesBand) == S_OK &&
               m_ui.ReplaceText(edit, argument) && m_browser.SendKey(m_window, WM_KEYUP, VK_RETURN);
    }
    // An argument that does not start with a number counts as 0, which for pick-line is the first
    // entry.
    const int number = std::atoi(argument.c_str());
    if (verb == "pick-line")
        return m_ui.PickComboEntry(::GetDlgItem(m_callControl, kLinesBox), number);
    if (verb == "click-call-control")
        return m_ui.ClickToolbarButton(m_callControl, number);
    return false;
}

} // namespace desktop_session
