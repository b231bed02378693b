#pragma once
// A C++ window: the object behind one window handle, with a message map that the derived class
// fills (usually in its constructor) in place of a window procedure's switch. Messages without a
// handler go to DefWindowProc. The window lives on the thread that creates it.

#include "platform/ui/GdiObject.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

#include <functional>
#include <string>
#include <unordered_map>

class CWnd {
public:
    CWnd() = default;
    // Destroys the window if it still exists (on its own thread).
    virtual ~CWnd();
    CWnd(const CWnd &) = delete;
    CWnd &operator=(const CWnd &) = delete;

    // Creates the window on the calling thread. `parent` may be HWND_MESSAGE for a window that
    // only receives messages; `id` is the control id of a child window.
    BOOL CreateEx(DWORD exStyle, LPCSTR windowName, DWORD style, const RECT &rect, HWND parent, UINT id,
                  LPVOID param = nullptr);
    BOOL DestroyWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to `hwnd`, or null.
    static CWnd *FromHandlePermanent(HWND hwnd);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    void SetWindowText(const std::string &text);
    std::string GetWindowText() const;
    CWnd *GetDlgItem(int id) const;
    BOOL GetWindowRect(RECT *rect) const { return ::GetWindowRect(m_hWnd, rect); }
    BOOL GetClientRect(RECT *rect) const { return ::GetClientRect(m_hWnd, rect); }

    // Drawing state.
    void SetFont(CFont *font, BOOL redraw = TRUE);
    // A wrapper of the window's font that this object keeps (null when it has none).
    CFont *GetFont() const;
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(const RECT *rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(const RECT *rect = nullptr, void *region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, rect, region, flags);
    }

    HWND m_hWnd = nullptr;

protected:
    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;
    // Handles `message` with `handler` (a later entry for the same message replaces it).
    void OnMessage(UINT message, MessageHandler handler);
    // Handles WM_COMMAND from control or command `id` with notification `code` (0: a click).
    void OnCommand(UINT id, std::function<void()> handler, WORD code = 0);

    // The map's handler, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the last message (WM_NCDESTROY), when the handle is already detached.
    virtual void PostNcDestroy() {}

private:
    static LRESULT StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Attach(HWND hwnd);
    void Detach();

    std::unordered_map<UINT, MessageHandler> m_messageMap;
    std::unordered_map<DWORD, std::function<void()>> m_commandMap; // MAKELONG(id, code)
    mutable CFont m_font; // never owns its handle
};
