/*
 * Handles the messages of a static control, which keeps one image handle as its state. The icon
 * and bitmap messages share that slot, so setting either kind replaces whatever was there, and
 * painting picks text or icon by the control's style.
 */
#include "platform/ui/Static.h"

#include "platform/ui/ControlSupport.h"
#include "platform/ui/MessageLoop.h"

#include <utility>

namespace {

struct SStaticState {
    HGDIOBJ image = nullptr; // the icon or bitmap shown
};

} // namespace

LRESULT StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SStaticState *state = ControlState<SStaticState>(hwnd);
    if (!state)
        return 0;
    switch (message) {
    case STM_SETICON:
    case STM_SETIMAGE: {
        // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam.
        const auto image = reinterpret_cast<HGDIOBJ>(message == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        // The previous handle goes back to the sender; nothing is deleted here.
        return reinterpret_cast<LRESULT>(std::exchange(state->image, image));
    }
    case STM_GETICON:
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(state->image);
    case WM_LBUTTONUP:
        if ((StyleOf(hwnd) & SS_NOTIFY) && IsWindowEnabled(hwnd))
            NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_PAINT: {
        // The type is a number within the style bits, not a set of flags, so it is masked out and
        // compared whole.
        const DWORD type = StyleOf(hwnd) & SS_TYPEMASK;
        const bool picture = type == SS_ICON || type == SS_BITMAP;
        PaintControl(hwnd, WM_CTLCOLORSTATIC, picture || type == SS_ETCHEDHORZ ? "" : WindowTextOf(hwnd),
                     type == SS_ICON ? static_cast<HICON>(state->image) : nullptr);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
