#include "platform/ui/Wnd.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"

#include <mutex>
#include <utility>

namespace {

constexpr const char *kWndClassName = "QxWnd";

struct SAttachedObjects {
    std::mutex lock;
    std::unordered_map<HWND, CWnd *> objects;
};

SAttachedObjects &Attached()
{
    static auto *attached = new SAttachedObjects;
    return *attached;
}

// The object being created on this thread: its first messages arrive before CreateWindowEx
// has returned the handle.
thread_local CWnd *t_creating = nullptr;

} // namespace

CWnd::~CWnd()
{
    // The derived part is gone: its handlers must not see the destruction messages.
    m_messageMap.clear();
    m_commandMap.clear();
    if (m_hWnd && GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId())
        ::DestroyWindow(m_hWnd);
    Detach();
    m_font.Detach();
}

LRESULT CWnd::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd *object = FromHandlePermanent(hwnd);
    if (!object && t_creating) {
        object = std::exchange(t_creating, nullptr);
        object->Attach(hwnd);
    }
    if (!object)
        return ::DefWindowProc(hwnd, message, wParam, lParam);
    const LRESULT result = object->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        object->Detach();
        object->PostNcDestroy();
    }
    return result;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR windowName, DWORD style, const RECT &rect, HWND parent, UINT id,
                    LPVOID param)
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = &CWnd::StaticWindowProc;
        windowClass.lpszClassName = kWndClassName;
        ::RegisterClass(&windowClass);
    });
    if (m_hWnd)
        return FALSE;
    t_creating = this;
    const HWND hwnd =
        ::CreateWindowEx(exStyle, kWndClassName, windowName, style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent,
                         reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, param);
    t_creating = nullptr;
    return hwnd ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

CWnd *CWnd::FromHandlePermanent(HWND hwnd)
{
    std::lock_guard lock(Attached().lock);
    auto it = Attached().objects.find(hwnd);
    return it == Attached().objects.end() ? nullptr : it->second;
}

void CWnd::Attach(HWND hwnd)
{
    m_hWnd = hwnd;
    std::lock_guard lock(Attached().lock);
    Attached().objects[hwnd] = this;
}

void CWnd::Detach()
{
    if (!m_hWnd)
        return;
    {
        std::lock_guard lock(Attached().lock);
        Attached().objects.erase(m_hWnd);
    }
    m_hWnd = nullptr;
}

void CWnd::OnMessage(UINT message, MessageHandler handler) { m_messageMap[message] = std::move(handler); }

void CWnd::OnCommand(UINT id, std::function<void()> handler, WORD code)
{
    m_commandMap[MAKELONG(static_cast<WORD>(id), code)] = std::move(handler);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        auto command = m_commandMap.find(static_cast<DWORD>(wParam & 0xFFFFFFFFu));
        if (command != m_commandMap.end()) {
            command->second();
            return 0;
        }
    }
    auto handler = m_messageMap.find(message);
    if (handler != m_messageMap.end())
        return handler->second(wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    return ::SetTimer(m_hWnd, id, elapse, proc);
}

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }

void CWnd::SetWindowText(const std::string &text) { ::SetWindowText(m_hWnd, text.c_str()); }

std::string CWnd::GetWindowText() const
{
    const int length = ::GetWindowTextLength(m_hWnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(::GetWindowText(m_hWnd, text.data(), length + 1)));
    return text;
}

CWnd *CWnd::GetDlgItem(int id) const { return FromHandlePermanent(::GetDlgItem(m_hWnd, id)); }

void CWnd::SetFont(CFont *font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont *CWnd::GetFont() const
{
    const auto font = reinterpret_cast<HGDIOBJ>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
    m_font.Detach();
    return m_font.Attach(font) ? &m_font : nullptr;
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const
{
    return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}
