/*
 * Replaces an edit's window procedure with one that answers some messages itself and passes the
 * rest to the procedure it displaced. Subclass stores that procedure in a shared static, Procedure
 * reads it for each message passed on, and Restore reinstates it.
 */
#include "ie_toolbars/common/DialEditSubclass.h"

#include "platform/ui/Controls.h"

#include <mutex>

namespace {

struct SPrevious {
    std::mutex lock;
    WNDPROC procedure = nullptr;
};

SPrevious &Previous()
{
    static SPrevious previous;
    return previous;
}

constexpr UINT kUpKey = 0x26;
constexpr UINT kDownKey = 0x28;

} // namespace

void CDialEditSubclass::Subclass(HWND edit)
{
    if (!edit)
        return;
    m_edit = edit;
    std::lock_guard guard(Previous().lock);
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
    // Subclassing an edit twice returns Procedure itself; storing that would make it call itself
    // without end.
    if (previous != &Procedure)
        Previous().procedure = previous;
}

void CDialEditSubclass::Restore()
{
    if (!m_edit)
        return;
    std::lock_guard guard(Previous().lock);
    // If someone else has subclassed the edit since, their procedure stays in place.
    if (::IsWindow(m_edit) && Previous().procedure &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtr(m_edit, GWLP_WNDPROC)) == &Procedure)
        SetWindowLongPtr(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Previous().procedure));
    m_edit = nullptr;
}

LRESULT CDialEditSubclass::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_MOUSEWHEEL:
    case kUpKey:
    case kDownKey:
        return 0;
    default:
        break;
    }
    // The pointer is copied and the lock released before the call, because the previous procedure
    // may send messages that re-enter here and the mutex is not recursive.
    WNDPROC previous = nullptr;
    {
        std::lock_guard guard(Previous().lock);
        previous = Previous().procedure;
    }
    return previous ? CallWindowProc(previous, hwnd, message, wParam, lParam)
                    : ::DefWindowProc(hwnd, message, wParam, lParam);
}
