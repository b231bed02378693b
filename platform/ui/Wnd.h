#pragma once
// A C++ window: the object behind one window handle, with a message map that the derived class
// fills (usually in its constructor) in place of a window procedure's switch. Messages without a
// handler go to the default procedure (DefWindowProc, or the procedure a subclassed window had).
// The window lives on the thread that creates it.
//
// As in MFC: FromHandle gives an object for any window (a temporary one, kept until the window
// goes, when no object is attached); SubclassWindow attaches an object to an existing window;
// WM_COMMAND notifications, WM_NOTIFY and WM_CTLCOLOR* reach the sending control's object first
// (OnChildNotify, CtlColor); every message loop offers each input message to PreTranslateMessage
// of the objects from its target up to the top-level window.

#include "platform/ui/ControlContainer.h"
#include "platform/ui/Focus.h"
#include "platform/ui/GdiObject.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/win/String.h"

#include <functional>
#include <string>
#include <unordered_map>

class CDC;

struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// True when `hwnd` is above `other` (both top-level, or siblings): topmost windows first.
bool IsAbove(HWND hwnd, HWND other);
// The deepest visible window at the screen point (children over their parent, the top one of
// overlapping siblings); null when no window is there.
HWND WindowFromPoint(POINT screen);
BOOL ScreenToClient(HWND hwnd, POINT *point);
BOOL ClientToScreen(HWND hwnd, POINT *point);
int MapWindowPoints(HWND from, HWND to, POINT *points, UINT count);
// True when the window, all its ancestors enabled and visible: it can take input.
bool AcceptsInput(HWND hwnd);

using LCID = DWORD;
BOOL SetThreadLocale(LCID locale);
LCID GetThreadLocale();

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
    // A window of a registered class (a control), this object subclassing it once made.
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect, HWND parent,
                  UINT id);
    BOOL DestroyWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The object attached to `hwnd` (the one that made it, else the first that subclassed it), or null.
    static CWnd *FromHandlePermanent(HWND hwnd);
    // The attached object, else a temporary one that lives until the window goes; null for no window.
    static CWnd *FromHandle(HWND hwnd);
    // Attaches this object to an existing window: its messages reach this object first, then the
    // objects that subclassed it before (the latest first), then the window's own procedure. Any of
    // them may leave (UnsubclassWindow) in any order; the others keep their place.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd *parent);
    HWND UnsubclassWindow();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    void SetWindowText(const std::string &text);
    std::string GetWindowText() const;
    void GetWindowText(CString &text) const { text = GetWindowText(); }
    CWnd *GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd *GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    BOOL GetWindowRect(RECT *rect) const { return ::GetWindowRect(m_hWnd, rect); }
    BOOL GetClientRect(RECT *rect) const { return ::GetClientRect(m_hWnd, rect); }
    void MoveWindow(const RECT *rect, BOOL repaint = TRUE);
    void ScreenToClient(RECT *rect) const;
    void ClientToScreen(RECT *rect) const;
    DWORD GetStyle() const { return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
    // Effective at once; returns whether the style changed.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    // Centres over the owner or parent (`alternate` if given), else the screen.
    void CenterWindow(CWnd *alternate = nullptr);
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
    }
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    static CWnd *GetForegroundWindow();
    CWnd *SetFocus();
    static CWnd *GetFocus();
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL EnableToolTips(BOOL enable = TRUE);
    bool ToolTipsEnabled() const { return m_toolTips; }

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

    // True when the message was taken (it is then not dispatched).
    virtual BOOL PreTranslateMessage(MSG *) { return FALSE; }
    // Called by CreateEx before the window is made: may change the styles; FALSE stops the creation.
    virtual BOOL PreCreateWindow(CREATESTRUCT &) { return TRUE; }

    // ActiveX controls (ControlContainer.h): this object becomes the control's site window.
    BOOL CreateControl(const GUID &clsid, LPCSTR name, DWORD style, const RECT &rect, CWnd *parent, UINT id);
    IUnknown *GetControlUnknown() const;
    // Type-safe: each argument becomes the VARIANT its C++ type names (platform/ole).
    template <class... A>
    HRESULT InvokeHelper(DISPID dispid, WORD flags, VARTYPE resultType, void *result, const A &...args) const
    {
        return platform::ole::SControlCall<A...>::Invoke(*this, dispid, flags, resultType, result, args...);
    }
    // MFC's form: `paramInfo` gives each argument's VARIANT type in order (VTS_BOOL VTS_I4 ...,
    // platform/ole), and each argument travels as that type. A BOOL (an int here, as LONG is)
    // goes as VT_BOOL only this way.
    template <class... A>
    HRESULT InvokeHelper(DISPID dispid, WORD flags, VARTYPE resultType, void *result, const BYTE *paramInfo,
                         const A &...args) const
    {
        return platform::ole::SControlCall<A...>::InvokeAs(*this, dispid, flags, resultType, result,
                                                           paramInfo, args...);
    }
    template <class T> HRESULT SetProperty(DISPID dispid, const T &value) const
    {
        return platform::ole::SControlCall<T>::Invoke(*this, dispid, 0x4 /* DISPATCH_PROPERTYPUT */, 0, nullptr,
                                                       value);
    }
    template <class T> HRESULT GetProperty(DISPID dispid, VARTYPE type, T *value) const
    {
        return platform::ole::SControlCall<T>::Get(*this, dispid, type, value);
    }
    // The handler of event `dispid` of this window's child control `id`; null when none.
    const ControlEventHandler *FindControlEvent(UINT id, DISPID dispid) const;

    HWND m_hWnd = nullptr;

protected:
    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;
    // Handles `message` with `handler` (a later entry for the same message replaces it).
    void OnMessage(UINT message, MessageHandler handler);
    // Handles WM_COMMAND from control or command `id` with notification `code` (0: a click).
    void OnCommand(UINT id, std::function<void()> handler, WORD code = 0);
    // Handles WM_NOTIFY from control `id` with notification `code`; the handler's result is the
    // message's.
    void OnNotify(UINT id, UINT code, std::function<LRESULT(NMHDR *)> handler);
    // Handles event `dispid` of child control `id` (several controls may share an id). The
    // handler's parameter types give the event's (platform/ole/ControlContainer.h).
    template <class Handler> void OnControlEvent(UINT id, DISPID dispid, Handler handler)
    {
        m_controlEvents[(std::uint64_t(id) << 32) | std::uint32_t(dispid)] =
            platform::ole::SControlEventAdapter<Handler>::Make(std::move(handler));
    }

    // Called before the window is subclassed (SubclassWindow, DDX_Control).
    virtual void PreSubclassWindow() {}
    // A notification this control sent its parent, offered back to it first: true when taken
    // (`result` is then the answer). By default WM_CTLCOLOR* goes to CtlColor.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
    // The control's own colours: a brush, or null to leave them to the parent.
    virtual HBRUSH CtlColor(CDC *, UINT) { return nullptr; }

    // The maps' handlers and the reflection; true when one took the message.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);
    // OnWndMsg, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the last message (WM_NCDESTROY), when the handle is already detached.
    virtual void PostNcDestroy() {}

    static LRESULT StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The next window created on this thread is attached to `object`.
    static void AttachNextWindow(CWnd *object);

private:
    // Joins the window's chain of objects: in front when subclassing, at the end when creating.
    void Attach(HWND hwnd, bool outermost = false);
    // PreCreateWindow over the creation's styles.
    bool PreCreate(DWORD &exStyle, LPCSTR className, DWORD &style, HWND parent);
    void Detach();
    bool Reflect(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);

    std::unordered_map<UINT, MessageHandler> m_messageMap;
    std::unordered_map<DWORD, std::function<void()>> m_commandMap; // MAKELONG(id, code)
    std::unordered_map<std::uint64_t, std::function<LRESULT(NMHDR *)>> m_notifyMap; // id << 32 | code
    std::unordered_map<std::uint64_t, ControlEventHandler> m_controlEvents;          // id << 32 | dispid
    bool m_subclassed = false;     // attached by SubclassWindow (not made by this object)
    bool m_temporary = false;      // made by FromHandle: never destroys the window
    bool m_toolTips = false;
    mutable CFont m_font;          // never owns its handle
};
