/*
 * Binds C++ objects to window handles and routes messages through them, beside position and
 * z-order calls that work on the window table. StaticWindowProc finds the outermost object of a
 * window's chain and calls its WindowProc; OnWndMsg tries the registered handlers, and
 * DefWindowProc passes the rest to the next object and finally to the original procedure. An
 * object joins a chain at the first message of a window it creates or through SubclassWindow, and
 * leaves it by Detach or at WM_NCDESTROY. One lock guards the chains and is released before
 * handlers run.
 */
#include "platform/ui/Wnd.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/DC.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/TextMetric.h"
#include "platform/ui/WindowTable.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr const char *kWndClassName = "QxWnd";

// The objects attached to one window, outermost (the latest subclass) first: each passes what it
// does not take to the next, and the last to the procedure the window had before the first of
// them (null: the default procedure). Any object may leave the chain at any time, so objects of
// several modules can subclass one window and leave in any order.
struct SChain {
    std::vector<CWnd *> objects;
    WNDPROC original = nullptr;

    // The object that made the window or subclassed it first; null when none is attached.
    CWnd *Innermost() const { return objects.empty() ? nullptr : objects.back(); }
    // The object that `object` passes messages on to; null when it is the last or not attached.
    CWnd *After(const CWnd *object) const
    {
        // With objects {A, B, C}, After(A) is B and After(C) is null.
        const auto self = std::find(objects.begin(), objects.end(), object);
        return self == objects.end() || std::next(self) == objects.end() ? nullptr : *std::next(self);
    }
};

// The lock guards both maps and is not recursive, so no handler may run while it is held. The
// temporaries are owned here; the objects in the chains are not.
struct SAttachedObjects {
    std::mutex lock;
    std::unordered_map<HWND, SChain> chains;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporaries;
};

SAttachedObjects &Attached()
{
    // Never destroyed, so windows and objects that end during exit can still use it.
    static auto *attached = new SAttachedObjects;
    return *attached;
}

// The window's chain, null when it has none. The caller holds Attached().lock.
SChain *ChainOf(HWND hwnd)
{
    const auto it = Attached().chains.find(hwnd);
    return it == Attached().chains.end() ? nullptr : &it->second;
}

// The object being created on this thread: its first messages arrive before CreateWindowEx
// has returned the handle.
thread_local CWnd *t_creating = nullptr;
thread_local LCID t_locale = 0x0409;

bool IsChildWindow(HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) != 0; }

// Offers the message to the objects from its target up to the top-level window.
bool WalkPreTranslate(MSG *message)
{
    // The climb ends after the first window without WS_CHILD, so whatever GetParent returns for a
    // top-level window is not offered the message. FromHandlePermanent gives the innermost object,
    // so the other objects of a chain are not asked here.
    for (HWND hwnd = message->hwnd; hwnd && IsWindow(hwnd); hwnd = GetParent(hwnd)) {
        if (CWnd *object = CWnd::FromHandlePermanent(hwnd))
            if (object->PreTranslateMessage(message))
                return true;
        if (!IsChildWindow(hwnd))
            break;
    }
    return false;
}

void ForgetTemporary(HWND hwnd)
{
    // Declared before the guard, so the object is destroyed after the lock has been released.
    std::unique_ptr<CWnd> temporary;
    std::lock_guard lock(Attached().lock);
    auto it = Attached().temporaries.find(hwnd);
    if (it != Attached().temporaries.end()) {
        temporary = std::move(it->second);
        Attached().temporaries.erase(it);
    }
}

bool IsControlColour(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

std::shared_ptr<SWindowRecord> RecordOf(HWND hwnd) { return CWindowTable::Instance().Find(hwnd); }

} // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    auto record = RecordOf(hwnd);
    if (!record)
        return FALSE;
    auto &table = CWindowTable::Instance();
    // The value is worked out before the guarded block below, because NextZOrder and RecordOf lock
    // the table themselves. It stays 0 when insertAfter names no live window.
    LONGLONG z = 0;
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_BOTTOM) {
            // The shared counter is negated, so each window sent to the bottom lands below the
            // earlier ones: when the counter reaches 8 the window gets -8, under one that got -5
            // before.
            z = -table.NextZOrder();
        } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            z = table.NextZOrder();
        } else if (auto other = RecordOf(insertAfter)) {
            std::lock_guard lock(table.Lock());
            // Lower means further down: behind a window at 5 this one gets 4.
            z = other->zOrder - 1;
        }
    }
    {
        std::lock_guard lock(table.Lock());
        RECT &rect = record->rect;
        // A move keeps the size and a resize keeps the corner. {10, 10, 110, 60} moved to 20, 30
        // becomes {20, 30, 120, 80}; sized to 50 by 40 it then becomes {20, 30, 70, 70}.
        if (!(flags & SWP_NOMOVE))
            rect = RECT{x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
        if (!(flags & SWP_NOSIZE))
            rect = RECT{rect.left, rect.top, rect.left + width, rect.top + height};
        if (!(flags & SWP_NOZORDER)) {
            record->zOrder = z;
            if (insertAfter == HWND_TOPMOST)
                record->exStyle |= WS_EX_TOPMOST;
            else if (insertAfter == HWND_NOTOPMOST)
                record->exStyle &= ~WS_EX_TOPMOST;
        }
    }
    // Showing and hiding come last, when the table's lock is free and the new position is already
    // stored.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

// The zeros are not used: the two flags leave both position and size alone.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL IsIconic(HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }

bool IsAbove(HWND hwnd, HWND other)
{
    auto first = RecordOf(hwnd);
    auto second = RecordOf(other);
    if (!first || !second)
        return false;
    std::lock_guard lock(CWindowTable::Instance().Lock());
    // The topmost style outranks the numbers: a topmost window at 3 is above an ordinary one at 9.
    // zOrder decides only between windows of the same kind. Both records are read under one lock,
    // so the comparison sees a single state.
    const bool firstTopmost = (first->exStyle & WS_EX_TOPMOST) != 0;
    const bool secondTopmost = (second->exStyle & WS_EX_TOPMOST) != 0;
    if (firstTopmost != secondTopmost)
        return firstTopmost;
    return first->zOrder > second->zOrder;
}

namespace {

// The deepest visible child of `parent` under the screen point, `parent` itself when none.
HWND DeepestChildAt(HWND parent, POINT screen)
{
    // The first hit from the top wins, and the search goes on inside it without returning to lower
    // siblings. Right and bottom edges are excluded, so of two windows that meet at x = 100 only
    // the right one owns that column.
    for (HWND child : CWindowTable::Instance().ChildrenInZOrder(parent)) {
        RECT rect;
        if (IsWindowVisible(child) && GetWindowRect(child, &rect) && screen.x >= rect.left && screen.x < rect.right &&
            screen.y >= rect.top && screen.y < rect.bottom)
            return DeepestChildAt(child, screen);
    }
    return parent;
}

} // namespace

HWND WindowFromPoint(POINT screen)
{
    // A null parent starts the search among the top-level windows; null comes back when none of
    // them contains the point.
    return DeepestChildAt(nullptr, screen);
}

BOOL ScreenToClient(HWND hwnd, POINT *point)
{
    RECT rect;
    if (!point || !GetWindowRect(hwnd, &rect))
        return FALSE;
    // The client area begins at the window's own top-left corner: for a window at 100, 50 the
    // screen point 130, 70 becomes 30, 20.
    point->x -= rect.left;
    point->y -= rect.top;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT *point)
{
    RECT rect;
    if (!point || !GetWindowRect(hwnd, &rect))
        return FALSE;
    point->x += rect.left;
    point->y += rect.top;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT *points, UINT count)
{
    // A null window stands for the screen, whose origin is 0, 0; a failed ClientToScreen leaves
    // the same origin.
    POINT origin{0, 0};
    if (from)
        ClientToScreen(from, &origin);
    POINT target{0, 0};
    if (to)
        ClientToScreen(to, &target);
    // With `from` at 100, 50 and `to` at 30, 20 the shift is 70, 30, so the point 5, 5 becomes 75,
    // 35.
    const LONG dx = origin.x - target.x;
    const LONG dy = origin.y - target.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The shift is returned with dx in the low word and dy in the high word: 70 and 30 give
    // 0x001E0046.
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

bool AcceptsInput(HWND hwnd)
{
    if (!IsWindowVisible(hwnd))
        return false;
    // One disabled ancestor is enough to refuse input. The climb stops at the first window that is
    // not a child, so a top-level window's owner has no say.
    for (HWND window = hwnd; window; window = IsChildWindow(window) ? GetParent(window) : nullptr)
        if (!IsWindowEnabled(window))
            return false;
    return true;
}

BOOL SetThreadLocale(LCID locale)
{
    // The value is thread_local: other threads keep theirs.
    t_locale = locale;
    return TRUE;
}

LCID GetThreadLocale() { return t_locale; }

CWnd::~CWnd()
{
    // GetFont attached this handle without owning the font, so it is let go before m_font itself
    // is destroyed.
    m_font.Detach();
    // A temporary object only borrows its handle and is in no chain; going on would destroy a
    // window it does not own.
    if (m_temporary)
        return;
    // The derived part is gone: its handlers must not see the destruction messages.
    m_messageMap.clear();
    m_commandMap.clear();
    m_notifyMap.clear();
    m_controlEvents.clear();
    // The window is destroyed only from its own thread; on another thread the object merely leaves
    // the chain. When WM_NCDESTROY has passed through StaticWindowProc, m_hWnd is already null and
    // Detach does nothing.
    if (m_hWnd && GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId())
        ::DestroyWindow(m_hWnd);
    Detach();
}

LRESULT CWnd::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd *object = nullptr;
    WNDPROC original = nullptr;
    {
        // The lock covers only the lookup: the handlers called below may attach, detach or look up
        // objects themselves.
        std::lock_guard lock(Attached().lock);
        if (const SChain *chain = ChainOf(hwnd)) {
            original = chain->original;
            if (!chain->objects.empty())
                object = chain->objects.front();
        }
    }
    // This is the first message of a window being created. The pointer is cleared as it is taken,
    // so a window that the object's handlers create in turn does not attach to the same object.
    if (!object && t_creating) {
        object = std::exchange(t_creating, nullptr);
        object->Attach(hwnd);
    }
    // A chain can be left without objects while this procedure is still being called; its original
    // procedure then gets the messages.
    if (!object)
        return original ? ::CallWindowProc(original, hwnd, message, wParam, lParam)
                        : ::DefWindowProc(hwnd, message, wParam, lParam);
    const LRESULT result = object->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window is gone: every object of its chain lets it go.
        std::vector<CWnd *> objects;
        {
            std::lock_guard lock(Attached().lock);
            if (SChain *chain = ChainOf(hwnd)) {
                // The list is moved out and the chain erased before PostNcDestroy runs, so those
                // calls find no chain for the dead handle and need no lock.
                objects = std::move(chain->objects);
                Attached().chains.erase(hwnd);
            }
        }
        // All handles are cleared before the first PostNcDestroy, so an object deleted there has
        // no window left to destroy or detach from.
        for (CWnd *each : objects) {
            each->m_hWnd = nullptr;
            each->m_subclassed = false;
        }
        for (CWnd *each : objects)
            each->PostNcDestroy();
    }
    return result;
}

// The object is attached at the next message that reaches StaticWindowProc on this thread for a
// window without an object. Passing null withdraws it.
void CWnd::AttachNextWindow(CWnd *object) { t_creating = object; }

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
    // An object holds at most one window. PreCreate may refuse the creation or change both styles,
    // which are passed by reference.
    if (m_hWnd || !PreCreate(exStyle, kWndClassName, style, parent))
        return FALSE;
    // Must be set before the call, as the first messages arrive during it and StaticWindowProc
    // attaches the object then.
    t_creating = this;
    const HWND hwnd =
        ::CreateWindowEx(exStyle, kWndClassName, windowName, style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent,
                         reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, param);
    // If creation failed before any message arrived the pointer is still set, and the next window
    // of this thread would wrongly take the object.
    t_creating = nullptr;
    return hwnd ? TRUE : FALSE;
}

bool CWnd::PreCreate(DWORD &exStyle, LPCSTR className, DWORD &style, HWND parent)
{
    CREATESTRUCT create;
    create.hwndParent = parent;
    create.style = static_cast<LONG>(style);
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    // PreCreateWindow works on a copy: only the two styles are taken back, and only when it
    // agrees. Changes to the class name or parent have no effect.
    if (!PreCreateWindow(create))
        return false;
    style = static_cast<DWORD>(create.style);
    exStyle = create.dwExStyle;
    return true;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

BOOL CWnd::CreateControl(const GUID &clsid, LPCSTR name, DWORD style, const RECT &rect, CWnd *parent, UINT id)
{
    IControlContainer *container = GetControlContainer();
    // Controls need a container to have been set; without one the call fails with E_FAIL as the
    // last error.
    if (!container) {
        SetLastError(static_cast<DWORD>(E_FAIL));
        return FALSE;
    }
    return container->CreateControl(*this, clsid, name, style, rect, parent, id);
}

IUnknown *CWnd::GetControlUnknown() const
{
    IControlContainer *container = GetControlContainer();
    return container ? container->GetControlUnknown(*this) : nullptr;
}

const ControlEventHandler *CWnd::FindControlEvent(UINT id, DISPID dispid) const
{
    // The id fills the upper 32 bits and the dispid the lower ones. The cast to 32 bits keeps a
    // negative dispid from spilling into the id: id 5 with dispid -1 gives 0x00000005FFFFFFFF.
    const auto found = m_controlEvents.find((std::uint64_t(id) << 32) | std::uint32_t(dispid));
    return found == m_controlEvents.end() ? nullptr : &found->second;
}

// Never makes a temporary object: null means that no object is attached. With several in the
// chain, the one that came first answers.
CWnd *CWnd::FromHandlePermanent(HWND hwnd)
{
    std::lock_guard lock(Attached().lock);
    const SChain *chain = ChainOf(hwnd);
    return chain ? chain->Innermost() : nullptr;
}

CWnd *CWnd::FromHandle(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return nullptr;
    std::lock_guard lock(Attached().lock);
    const SChain *chain = ChainOf(hwnd);
    if (CWnd *attached = chain ? chain->Innermost() : nullptr)
        return attached;
    // One temporary object is kept for each handle, so repeated calls return the same pointer. The
    // map owns it until ForgetTemporary runs for the window; callers must not delete it.
    std::unique_ptr<CWnd> &temporary = Attached().temporaries[hwnd];
    if (!temporary) {
        temporary = std::make_unique<CWnd>();
        temporary->m_temporary = true;
        temporary->m_hWnd = hwnd;
    }
    return temporary.get();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT &rect, HWND parent,
                    UINT id)
{
    if (m_hWnd || !PreCreate(exStyle, className, style, parent))
        return FALSE;
    // The class may have any procedure, so the object is attached only once the window exists.
    // Unlike with the other overload, its handlers do not see the messages sent during creation.
    const HWND hwnd = ::CreateWindowEx(exStyle, className, windowName, style, rect.left, rect.top,
                                       rect.right - rect.left, rect.bottom - rect.top, parent,
                                       reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
    return hwnd && SubclassWindow(hwnd) ? TRUE : FALSE;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    if (m_hWnd || !IsWindow(hwnd))
        return FALSE;
    bool chained;
    {
        std::lock_guard lock(Attached().lock);
        // Must be read before Attach, which makes a chain itself and would hide whether the window
        // had one.
        chained = ChainOf(hwnd) != nullptr;
    }
    Attach(hwnd, true);
    m_subclassed = true;
    // The object already has its handle here, but for a first subclass the window still runs its
    // former procedure.
    PreSubclassWindow();
    // A window with a chain already runs StaticWindowProc (perhaps under a plain subclass of its own).
    if (!chained) {
        const auto original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWindowProc)));
        std::lock_guard lock(Attached().lock);
        // DefWindowProc sends here what the last object of the chain does not take.
        Attached().chains[hwnd].original = original;
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd *parent)
{
    // A missing item gives a null handle, which SubclassWindow turns down.
    return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    // Kept because Detach clears m_hWnd.
    const HWND hwnd = m_hWnd;
    // An object that created its window through StaticWindowProc is no subclass and cannot leave
    // this way.
    if (!hwnd || !m_subclassed)
        return nullptr;
    m_subclassed = false;
    Detach();
    WNDPROC original = nullptr;
    {
        std::lock_guard lock(Attached().lock);
        const SChain *chain = ChainOf(hwnd);
        // While other objects remain, the window's procedure must stay StaticWindowProc; this
        // object has already left, so the handle is returned as a success.
        if (!chain || !chain->objects.empty())
            return hwnd;
        original = chain->original;
        // A plain subclass put over the chain still calls StaticWindowProc: the chain's record stays.
        if (GetWindowLongPtr(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&CWnd::StaticWindowProc))
            return hwnd;
        Attached().chains.erase(hwnd);
    }
    SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    return hwnd;
}

void CWnd::Attach(HWND hwnd, bool outermost)
{
    static std::once_flag hooked;
    // Done once for the process, at the first attachment.
    std::call_once(hooked, [] {
        SetPreTranslateHook(&WalkPreTranslate);
        SetWindowGoneHook(&ForgetTemporary);
    });
    m_hWnd = hwnd;
    std::lock_guard lock(Attached().lock);
    // The index makes an empty chain with a null original when the window has none.
    auto &objects = Attached().chains[hwnd].objects;
    // Messages start at the front, so a subclass goes there and sees them first. An object that
    // creates its window goes to the back, where Innermost finds it.
    objects.insert(outermost ? objects.begin() : objects.end(), this);
}

void CWnd::Detach()
{
    if (!m_hWnd)
        return;
    {
        std::lock_guard lock(Attached().lock);
        if (SChain *chain = ChainOf(m_hWnd)) {
            auto &objects = chain->objects;
            objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
            // An empty chain with an original procedure is kept, because the window still runs
            // StaticWindowProc and needs to know where to pass messages. Without an original, the
            // default procedure serves and no record is needed.
            if (objects.empty() && !chain->original)
                Attached().chains.erase(m_hWnd);
        }
    }
    m_hWnd = nullptr;
}

// One handler is kept per message; a later call replaces the earlier handler.
void CWnd::OnMessage(UINT message, MessageHandler handler) { m_messageMap[message] = std::move(handler); }

void CWnd::OnCommand(UINT id, std::function<void()> handler, WORD code)
{
    // The key has the layout of WM_COMMAND's wParam, id low and code high, so OnWndMsg can look it
    // up directly: id 5 with code 1 is 0x00010005.
    m_commandMap[MAKELONG(static_cast<WORD>(id), code)] = std::move(handler);
}

void CWnd::OnNotify(UINT id, UINT code, std::function<LRESULT(NMHDR *)> handler)
{
    // Id in the upper 32 bits, code in the lower: OnWndMsg builds the same key from the NMHDR, and
    // the two must stay alike.
    m_notifyMap[(std::uint64_t(id) << 32) | code] = std::move(handler);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT *result)
{
    if (!IsControlColour(message))
        return FALSE;
    CDC dc;
    // The device context belongs to the sender of the message, so it is attached only for the
    // CtlColor call and detached before `dc` is destroyed.
    dc.Attach(reinterpret_cast<HDC>(wParam));
    const HBRUSH brush = CtlColor(&dc, message);
    dc.Detach();
    // No brush means the control has no wish of its own, and the parent's handlers get their turn.
    if (!brush)
        return FALSE;
    *result = reinterpret_cast<LRESULT>(brush);
    return TRUE;
}

bool CWnd::Reflect(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    CWnd *object = FromHandlePermanent(child);
    // The test against `this` keeps a message that names this very window from being offered back
    // to its own object.
    return object && object != this && object->OnChildNotify(message, wParam, lParam, &result);
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    // Command handlers return nothing, so a handled WM_COMMAND answers with this 0.
    result = 0;
    if (message == WM_COMMAND) {
        // lParam is the control's handle, and null for menu commands. The control's own object is
        // asked first; only then does this window's command map count.
        if (lParam && Reflect(reinterpret_cast<HWND>(lParam), message, wParam, lParam, result))
            return true;
        auto command = m_commandMap.find(static_cast<DWORD>(wParam & 0xFFFFFFFFu));
        if (command != m_commandMap.end()) {
            command->second();
            return true;
        }
    } else if (message == WM_NOTIFY && lParam) {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        if (Reflect(header->hwndFrom, message, wParam, lParam, result))
            return true;
        auto handler = m_notifyMap.find((std::uint64_t(header->idFrom) << 32) | header->code);
        if (handler != m_notifyMap.end()) {
            result = handler->second(header);
            return true;
        }
    } else if (IsControlColour(message) && Reflect(reinterpret_cast<HWND>(lParam), message, wParam, lParam, result)) {
        return true;
    }
    // Commands and notifications that found no handler of their own also come here, so a general
    // handler for WM_COMMAND or WM_NOTIFY sees just the remainder.
    auto handler = m_messageMap.find(message);
    if (handler == m_messageMap.end())
        return false;
    result = handler->second(wParam, lParam);
    return true;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result;
    return OnWndMsg(message, wParam, lParam, result) ? result : DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd *next = nullptr;
    WNDPROC original = nullptr;
    {
        std::lock_guard lock(Attached().lock);
        if (const SChain *chain = ChainOf(m_hWnd)) {
            // With objects {A, B} over the procedure P, A passes to B and B passes to P. Both
            // values are copied under the lock, which is released before the call because the next
            // object's handlers may need it.
            next = chain->After(this);
            original = chain->original;
        }
    }
    if (next)
        return next->WindowProc(message, wParam, lParam);
    return original ? ::CallWindowProc(original, m_hWnd, message, wParam, lParam)
                    : ::DefWindowProc(m_hWnd, message, wParam, lParam);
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
    // One extra character makes room for the terminator. The string is then cut to the count
    // really copied, which drops the terminator and allows for a text that has become shorter
    // since its length was asked.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(::GetWindowText(m_hWnd, text.data(), length + 1)));
    return text;
}

// The result may be a temporary object, so it should not be kept beyond the control's life.
CWnd *CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

void CWnd::MoveWindow(const RECT *rect, BOOL repaint)
{
    if (rect)
        ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

void CWnd::ScreenToClient(RECT *rect) const
{
    // A RECT is read as two points, left/top and right/bottom, so both corners shift alike. A null
    // rect is skipped inside MapWindowPoints.
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(rect), 2);
}

void CWnd::ClientToScreen(RECT *rect) const
{
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT *>(rect), 2);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    const DWORD before = GetStyle();
    // Adding comes after removing, so a bit named in both ends up set: 0x5 with 0x4 removed and
    // 0x2 added gives 0x3. The result is FALSE when nothing changed.
    const DWORD after = (before & ~remove) | add;
    SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(after));
    return before != after;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT)
{
    const DWORD before = GetExStyle();
    const DWORD after = (before & ~remove) | add;
    SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(after));
    return before != after;
}

void CWnd::CenterWindow(CWnd *alternate)
{
    // Centres over the alternate window, else over the parent, else on the whole screen.
    const HWND over = alternate ? alternate->m_hWnd : ::GetParent(m_hWnd);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (over)
        ::GetWindowRect(over, &area);
    RECT own;
    ::GetWindowRect(m_hWnd, &own);
    // Halves the space left over: an area from 0 to 800 and a width of 200 give a left edge of
    // 300. A window larger than the area sticks out evenly on both sides.
    POINT topLeft{(area.left + area.right - (own.right - own.left)) / 2,
                  (area.top + area.bottom - (own.bottom - own.top)) / 2};
    // The corner is in screen coordinates so far, but a child's position is stored relative to its
    // parent.
    if (IsChildWindow(m_hWnd))
        ::ScreenToClient(::GetParent(m_hWnd), &topLeft);
    ::SetWindowPos(m_hWnd, nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

CWnd *CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }

CWnd *CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

CWnd *CWnd::GetFocus() { return FromHandle(::GetFocus()); }

BOOL CWnd::EnableToolTips(BOOL enable)
{
    // Returns the former setting, so a caller can restore it.
    const BOOL before = m_toolTips;
    m_toolTips = enable != FALSE;
    return before;
}

void CWnd::SetFont(CFont *font, BOOL redraw)
{
    // A null font sends a null handle.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont *CWnd::GetFont() const
{
    const auto font = reinterpret_cast<HGDIOBJ>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
    // m_font is reused by every call: the former handle is let go before the new one is attached.
    // The returned pointer is to this member, so the next GetFont changes what it refers to and it
    // must not be deleted.
    m_font.Detach();
    return m_font.Attach(font) ? &m_font : nullptr;
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const
{
    // The window is asked by message, so a WM_GETICON handler in its chain can supply the icon.
    return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}
