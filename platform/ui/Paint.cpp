/*
 * Keeps each window's invalid area, erase flag, font and icons in its window record and turns them
 * into paints. InvalidateRect marks the record and asks the window's queue for a paint; BeginPaint
 * takes the mark away and opens a device context, and EndPaint stores what was drawn as the last
 * paint. The records are changed under the window table's lock, while messages are sent and queues
 * are told outside it. DefDrawingProc gives the default answers for windows that do not handle
 * these messages themselves.
 */
#include "platform/ui/Paint.h"

#include "platform/ui/GdiObjectTable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/ThreadMessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTable.h"

#include <algorithm>
#include <utility>

namespace {

CWindowTable &Windows() { return CWindowTable::Instance(); }

// The window's rectangle moved to the origin: {5, 5, 105, 55} gives {0, 0, 100, 50}. Nothing is
// taken off for a border or caption.
RECT ClientRectOf(const SWindowRecord &record)
{
    return RECT{0, 0, record.rect.right - record.rect.left, record.rect.bottom - record.rect.top};
}

// The smallest rectangle around both, which may cover ground that neither had: {0, 0, 10, 10} and
// {20, 5, 30, 15} give {0, 0, 30, 15}.
RECT Union(const RECT &a, const RECT &b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The default answer to WM_CTLCOLOR*: window text on the button face, or on the window colour for
// edits and lists.
LRESULT DefaultControlColour(HDC dc, UINT message)
{
    const bool windowBackground = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    const int background = windowBackground ? COLOR_WINDOW : COLOR_BTNFACE;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(background));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

// Hands back the icon that was there before, as the answer to WM_SETICON. Any `which` other than
// ICON_BIG, ICON_SMALL2 included, means the small slot.
LRESULT SwapIcon(SWindowRecord &record, WPARAM which, HICON icon)
{
    HICON &slot = which == ICON_BIG ? record.bigIcon : record.smallIcon;
    return reinterpret_cast<LRESULT>(std::exchange(slot, icon));
}

} // namespace

bool WindowNeedsPaint(HWND hwnd) { return Windows().FirstNeedingPaint({hwnd}) != nullptr; }

BOOL InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase)
{
    auto record = Windows().Find(hwnd);
    if (!record || !record->queue)
        return FALSE;
    {
        std::lock_guard lock(Windows().Lock());
        const RECT area = rect ? *rect : ClientRectOf(*record);
        // The old rectangle counts only while the window is invalid; after a paint it is left over
        // and must not be joined in.
        record->invalidRect = record->invalid ? Union(record->invalidRect, area) : area;
        record->invalid = true;
        // Once asked for, erasing stays due until the next paint or validation, even if a later
        // call passes FALSE.
        record->erase = record->erase || erase;
    }
    record->queue->RequestPaint(hwnd);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT *)
{
    auto record = Windows().Find(hwnd);
    if (!record || !record->queue)
        return FALSE;
    {
        std::lock_guard lock(Windows().Lock());
        // The rectangle is not looked at: the whole window becomes valid, and a pending erase is
        // dropped with it.
        record->invalid = false;
        record->erase = false;
    }
    record->queue->CancelPaint(hwnd);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT *rect, BOOL)
{
    auto record = Windows().Find(hwnd);
    if (!record)
        return FALSE;
    std::lock_guard lock(Windows().Lock());
    if (rect)
        *rect = record->invalid ? record->invalidRect : RECT{};
    return record->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    if (WindowNeedsPaint(hwnd))
        SendMessage(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT *rect, void *, UINT flags)
{
    if (!IsWindow(hwnd))
        return FALSE;
    if (flags & RDW_INVALIDATE)
        InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    // Comes after the invalidation, so with both flags set the window ends up valid.
    if (flags & RDW_VALIDATE)
        ValidateRect(hwnd, rect);
    // The recursion passes the flags on, so with RDW_UPDATENOW the children are painted before
    // this window. They get no rectangle, since `rect` is in this window's coordinates, and are
    // invalidated whole.
    if (flags & RDW_ALLCHILDREN)
        for (HWND child : Windows().Children(hwnd))
            RedrawWindow(child, nullptr, nullptr, flags);
    if (flags & RDW_UPDATENOW)
        UpdateWindow(hwnd);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT *paint)
{
    auto record = Windows().Find(hwnd);
    if (!record || !paint)
        return nullptr;
    bool erase;
    {
        std::lock_guard lock(Windows().Lock());
        // A paint begun on a valid window covers the whole client area.
        paint->rcPaint = record->invalid ? record->invalidRect : ClientRectOf(*record);
        erase = record->erase;
        // Cleared before any drawing, so an InvalidateRect made during the paint survives and
        // leads to another paint.
        record->invalid = false;
        record->erase = false;
    }
    if (record->queue)
        record->queue->CancelPaint(hwnd);
    paint->hdc = CreateDeviceContext(hwnd);
    // The context carries the paint rectangle from here on; EndPaint finds it again by the handle
    // in `paint`.
    if (auto context = FindDeviceContext(paint->hdc)) {
        context->painting = true;
        context->paintRect = paint->rcPaint;
    }
    // Sent without the lock, because the window procedure may call back into these functions. With
    // no erase due nothing is sent and fErase is FALSE; with one due, fErase is TRUE only if the
    // answer was 0.
    paint->fErase = erase && !SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0);
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *paint)
{
    if (!paint)
        return FALSE;
    auto context = FindDeviceContext(paint->hdc);
    auto record = Windows().Find(hwnd);
    // A context that belongs to another window, or is already gone, is refused and left alone.
    if (!context || context->hwnd != hwnd)
        return FALSE;
    if (record) {
        // Copied before the lock is taken, and before DeleteDC ends the context that holds the
        // draw list.
        auto last = std::make_shared<SPaintRecord>();
        last->calls = context->calls;
        last->state = context->state;
        last->paintRect = paint->rcPaint;
        last->controlBrushColour = context->controlBrushColour;
        std::lock_guard lock(Windows().Lock());
        // The first paint gets 1 and each later one the previous number plus 1, so a reader can
        // tell two equal paints apart.
        last->serial = record->lastPaint ? record->lastPaint->serial + 1 : 1;
        record->lastPaint = std::move(last);
    }
    DeleteDC(paint->hdc);
    return TRUE;
}

BOOL GetLastPaint(HWND hwnd, SPaintRecord *paint)
{
    auto record = Windows().Find(hwnd);
    if (!record || !paint)
        return FALSE;
    std::lock_guard lock(Windows().Lock());
    if (!record->lastPaint)
        return FALSE;
    *paint = *record->lastPaint;
    return TRUE;
}

HBRUSH SendControlColour(HWND control, HDC dc, UINT message)
{
    const HWND parent = GetParent(control);
    const LRESULT answer = parent ? SendMessage(parent, message, reinterpret_cast<WPARAM>(dc),
                                                reinterpret_cast<LPARAM>(control))
                                  : DefaultControlColour(dc, message);
    const auto brush = reinterpret_cast<HBRUSH>(answer);
    // The colour waits in the context until EndPaint copies it, so this must be called between
    // BeginPaint and EndPaint to show in the last paint. A second call in the same paint replaces
    // the first colour.
    if (auto context = FindDeviceContext(dc))
        context->controlBrushColour = BrushColour(brush);
    return brush;
}

bool DefDrawingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    result = 0;
    switch (message) {
    case WM_PAINT: {
        // An empty paint still has to happen: BeginPaint is what makes the window valid, and
        // without it the loop would go on owing WM_PAINT.
        PAINTSTRUCT paint;
        if (BeginPaint(hwnd, &paint))
            EndPaint(hwnd, &paint);
        return true;
    }
    case WM_ERASEBKGND:
        // Tells BeginPaint that the background is done, so fErase becomes FALSE.
        result = 1;
        return true;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        result = DefaultControlColour(reinterpret_cast<HDC>(wParam), message);
        return true;
    default:
        break;
    }
    auto record = Windows().Find(hwnd);
    if (!record)
        return false;
    // Set under the lock and acted on after it, because InvalidateRect takes the table's lock
    // itself.
    bool invalidate = false;
    {
        std::lock_guard lock(Windows().Lock());
        switch (message) {
        case WM_SETREDRAW:
            record->redraw = wParam != FALSE;
            break;
        case WM_SETFONT:
            record->font = reinterpret_cast<HFONT>(wParam);
            invalidate = LOWORD(static_cast<DWORD_PTR>(lParam)) != 0;
            break;
        case WM_GETFONT:
            result = reinterpret_cast<LRESULT>(record->font);
            break;
        case WM_SETICON:
            result = SwapIcon(*record, wParam, reinterpret_cast<HICON>(lParam));
            break;
        case WM_GETICON:
            result = reinterpret_cast<LRESULT>(wParam == ICON_BIG ? record->bigIcon : record->smallIcon);
            break;
        default:
            return false;
        }
    }
    if (invalidate)
        InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}
