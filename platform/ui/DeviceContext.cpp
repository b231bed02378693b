/*
 * Keeps device contexts as records in the GDI object table and turns drawing calls into entries of
 * a list instead of pixels. A handle is looked up on each call, the setters change the context's
 * current state, and the drawing functions build an SDrawCall that Record stamps with a copy of
 * that state. Text is measured with the selected font, so the calls that measure and those that
 * draw agree on sizes. SaveDC and RestoreDC keep a stack of whole states beside the list, and
 * restoring does not take back recorded calls.
 */
#include "platform/ui/DeviceContext.h"

#include "platform/ui/GdiObjectTable.h"
#include "platform/ui/TextMetric.h"
#include "platform/ui/Window.h"

#include <cstring>
#include <utility>

namespace {

CGdiObjectTable &Table() { return CGdiObjectTable::Instance(); }

// The bitmap a memory context starts with: one monochrome pixel, as on the platform.
HBITMAP DefaultBitmap()
{
    // Made on first use and then shared by every new context, so contexts do not own it.
    static const HBITMAP bitmap = [] {
        auto object = std::make_shared<SGdiObject>();
        object->kind = EGdiKind::Bitmap;
        object->stock = true;
        object->image.width = 1;
        object->image.height = 1;
        object->image.bitsPixel = 1;
        return AddGdiObject<HBITMAP>(object);
    }();
    return bitmap;
}

// Runs `access` on the context's record; `fallback` for a stale handle.
template <class Result, class Access> Result WithContext(HDC dc, Result fallback, Access access)
{
    // The local shared pointer keeps the record alive while `access` runs, even if the handle is
    // removed from the table meanwhile.
    auto context = FindDeviceContext(dc);
    return context ? access(*context) : fallback;
}

// The view does not own its characters, so a caller that records the text must copy it into a
// string. A count of 0 or more is taken as it is: the buffer must hold that many bytes.
std::string_view TextOf(LPCSTR text, int count)
{
    if (!text)
        return {};
    return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(count));
}

// The state is copied at the time of the call, so a later SetTextColor or SelectObject does not
// change what is already in the list.
BOOL Record(HDC dc, SDrawCall call)
{
    return WithContext(dc, FALSE, [&](SDeviceContext &context) {
        call.state = context.state;
        context.calls.push_back(std::move(call));
        return TRUE;
    });
}

} // namespace

COLORREF BrushColour(HBRUSH brush)
{
    const auto value = reinterpret_cast<std::uintptr_t>(brush);
    // Values 1 to 32 are taken as a system colour index + 1 and not looked up as handles: brush 6
    // gives GetSysColor(5). Null falls through to GetObject, which finds no brush.
    if (value > 0 && value <= 32)
        return GetSysColor(static_cast<int>(value - 1));
    LOGBRUSH logBrush;
    if (GetObject(brush, sizeof logBrush, &logBrush) != sizeof logBrush || logBrush.lbStyle == BS_NULL)
        return CLR_NONE;
    return logBrush.lbColor;
}

std::shared_ptr<SDeviceContext> FindDeviceContext(HDC dc)
{
    auto object = Table().Find(dc, EGdiKind::DeviceContext);
    return object ? object->deviceContext : nullptr;
}

HDC CreateDeviceContext(HWND hwnd)
{
    auto object = std::make_shared<SGdiObject>();
    object->kind = EGdiKind::DeviceContext;
    object->deviceContext = std::make_shared<SDeviceContext>();
    object->deviceContext->hwnd = hwnd;
    SDcState &state = object->deviceContext->state;
    // With real objects in place from the start, the first SelectObject of each kind returns a
    // handle to restore later and not null, which would read as a failure.
    state.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    state.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    state.bitmap = DefaultBitmap();
    return AddGdiObject<HDC>(object);
}

HDC GetDC(HWND hwnd)
{
    // A null window is allowed and stands for the screen. Each call makes a fresh context with
    // default state, so every one needs its own ReleaseDC.
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return CreateDeviceContext(hwnd);
}

// The window is ignored; the handle alone decides, and the record leaves the table just as with
// DeleteDC.
int ReleaseDC(HWND, HDC dc) { return Table().Remove(dc, EGdiKind::DeviceContext) ? 1 : 0; }

HDC CreateCompatibleDC(HDC dc)
{
    if (dc && !FindDeviceContext(dc))
        return nullptr;
    // The given context is only checked for being live. None of its state is copied: the new one
    // starts with the defaults and the one-pixel bitmap.
    HDC memory = CreateDeviceContext(nullptr);
    FindDeviceContext(memory)->memory = true;
    return memory;
}

BOOL DeleteDC(HDC dc) { return Table().Remove(dc, EGdiKind::DeviceContext) ? TRUE : FALSE; }

int GetClipBox(HDC dc, RECT *rect)
{
    auto context = FindDeviceContext(dc);
    if (!context || !rect)
        return 0;
    BITMAP bitmap;
    // The order matters: a paint context may have a window too, and its update rectangle must win
    // over the client area. A memory context whose bitmap can't be read falls through to the
    // screen's size.
    if (context->painting)
        *rect = context->paintRect;
    else if (context->hwnd)
        GetClientRect(context->hwnd, rect);
    else if (context->memory && GetObject(context->state.bitmap, sizeof bitmap, &bitmap) == sizeof bitmap)
        *rect = RECT{0, 0, bitmap.bmWidth, bitmap.bmHeight};
    else
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return rect->right > rect->left && rect->bottom > rect->top ? SIMPLEREGION : NULLREGION;
}

int SaveDC(HDC dc)
{
    return WithContext(dc, 0, [](SDeviceContext &context) {
        context.saved.push_back(context.state);
        return static_cast<int>(context.saved.size());
    });
}

BOOL RestoreDC(HDC dc, int level)
{
    return WithContext(dc, FALSE, [level](SDeviceContext &context) {
        const int count = static_cast<int>(context.saved.size());
        // Both forms become an index from 0. With three saved states, -1 gives 3 - 1 = 2, the
        // last, and level 1 gives 0, the first.
        const int index = level < 0 ? count + level : level - 1;
        if (level == 0 || index < 0 || index >= count)
            return FALSE;
        context.state = context.saved[static_cast<std::size_t>(index)];
        // Drops the restored state and all saved after it. Restoring level 2 of three leaves one,
        // so the next SaveDC returns 2 again.
        context.saved.resize(static_cast<std::size_t>(index));
        return TRUE;
    });
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle)
{
    auto context = FindDeviceContext(dc);
    auto object = Table().FindAny(handle);
    if (!context || !object)
        return nullptr;
    // Stores the bare handle and takes no ownership, so the object must stay alive while it is
    // selected.
    auto swap = [handle](auto &slot) {
        HGDIOBJ previous = slot;
        slot = static_cast<std::remove_reference_t<decltype(slot)>>(handle);
        return previous;
    };
    switch (object->kind) {
    case EGdiKind::Font:
        return swap(context->state.font);
    case EGdiKind::Brush:
        return swap(context->state.brush);
    case EGdiKind::Bitmap:
        return swap(context->state.bitmap);
    // A live handle of another kind, an icon for instance, has no slot in the state.
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    return WithContext(dc, CLR_INVALID, [colour](SDeviceContext &context) {
        return std::exchange(context.state.textColour, colour);
    });
}

COLORREF GetTextColor(HDC dc)
{
    return WithContext(dc, CLR_INVALID, [](SDeviceContext &context) { return context.state.textColour; });
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    return WithContext(dc, CLR_INVALID, [colour](SDeviceContext &context) {
        return std::exchange(context.state.backColour, colour);
    });
}

COLORREF GetBkColor(HDC dc)
{
    return WithContext(dc, CLR_INVALID, [](SDeviceContext &context) { return context.state.backColour; });
}

int SetBkMode(HDC dc, int mode)
{
    // Neither valid mode is 0, so 0 can report a failure without being mistaken for a previous
    // mode.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return WithContext(dc, 0, [mode](SDeviceContext &context) { return std::exchange(context.state.backMode, mode); });
}

int GetBkMode(HDC dc)
{
    return WithContext(dc, 0, [](SDeviceContext &context) { return context.state.backMode; });
}

int FillRect(HDC dc, const RECT *rect, HBRUSH brush)
{
    if (!rect)
        return 0;
    SDrawCall call;
    call.kind = EDrawCall::FillRect;
    call.rect = *rect;
    // The colour is resolved now, so the brush may be deleted as soon as the call returns.
    call.brushColour = BrushColour(brush);
    return Record(dc, call);
}

int FrameRect(HDC dc, const RECT *rect, HBRUSH brush)
{
    if (!rect)
        return 0;
    SDrawCall call;
    call.kind = EDrawCall::FrameRect;
    call.rect = *rect;
    call.brushColour = BrushColour(brush);
    return Record(dc, call);
}

int DrawText(HDC dc, LPCSTR text, int count, RECT *rect, UINT format)
{
    auto context = FindDeviceContext(dc);
    if (!context || !rect)
        return 0;
    const std::string_view shown = TextOf(text, count);
    // Measured before the branch because both paths return the height; the rectangle's width goes
    // in as the limit for the layout.
    const SIZE size = DrawTextExtent(LogFontOf(context->state.font), shown, format, rect->right - rect->left);
    // Returns before anything is recorded. With left 10 and a measured width of 50, right becomes
    // 60.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + size.cx;
        rect->bottom = rect->top + size.cy;
        return size.cy;
    }
    SDrawCall call;
    call.kind = EDrawCall::DrawText;
    call.rect = *rect;
    call.text = std::string(shown);
    call.format = format;
    Record(dc, call);
    return size.cy;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count)
{
    auto context = FindDeviceContext(dc);
    if (!context)
        return FALSE;
    const std::string_view shown = TextOf(text, count);
    const SIZE size = TextExtent(LogFontOf(context->state.font), shown);
    SDrawCall call;
    call.kind = EDrawCall::TextOut;
    // The caller gives only a point, so the box is derived from the text's extent in the selected
    // font.
    call.rect = RECT{x, y, x + size.cx, y + size.cy};
    call.text = std::string(shown);
    return Record(dc, call);
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    auto object = Table().FindAny(icon);
    // Cursors are accepted as well as icons. The box takes the image's own size: a 32 pixel wide
    // icon at x 5 ends at 37.
    if (!object || (object->kind != EGdiKind::Icon && object->kind != EGdiKind::Cursor))
        return FALSE;
    SDrawCall call;
    call.kind = EDrawCall::DrawIcon;
    call.rect = RECT{x, y, x + object->image.width, y + object->image.height};
    call.icon = icon;
    return Record(dc, call);
}

BOOL RecordImageDraw(HDC dc, const void *imageList, int image, const RECT &rect)
{
    SDrawCall call;
    call.kind = EDrawCall::DrawImage;
    call.rect = rect;
    call.imageList = imageList;
    call.image = image;
    return Record(dc, call);
}

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE *size)
{
    auto context = FindDeviceContext(dc);
    // A negative count is an error here, although TextOf would read it as "up to the terminating
    // zero".
    if (!context || !size || count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *size = TextExtent(LogFontOf(context->state.font), TextOf(text, count));
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC *metric)
{
    auto context = FindDeviceContext(dc);
    if (!context || !metric)
        return FALSE;
    *metric = TextMetricOf(LogFontOf(context->state.font));
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!FindDeviceContext(dc))
        return 0;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        // Both axes report a fixed 96 dots per inch, whatever the context draws on.
        return 96;
    case HORZRES:
        return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
        return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL:
        return 32;
    default:
        return 0;
    }
}
