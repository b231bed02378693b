#pragma once
// Painting without a screen. A window becomes invalid (InvalidateRect, being shown, a font set
// with redraw); its thread's loop then hands it WM_PAINT once nothing is posted (before timers),
// or UpdateWindow sends it at once. BeginPaint validates it and sends WM_ERASEBKGND when asked;
// EndPaint keeps what the paint drew as the window's last paint, which tests read. Hidden windows
// and windows with redraw off (WM_SETREDRAW FALSE) are not painted.

#include "platform/ui/DeviceContext.h"

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE; // the background still needs erasing (WM_ERASEBKGND answered 0)
    RECT rcPaint;
};

// What a window's last paint drew: its draw list, the context's final state, the rectangle it
// was asked to paint and the brush colour of the control-colour answer it asked for (CLR_NONE
// when it asked none). `serial` counts the window's paints.
struct SPaintRecord {
    std::vector<SDrawCall> calls;
    SDcState state;
    RECT paintRect;
    COLORREF controlBrushColour = CLR_NONE;
    unsigned serial = 0;
};

HDC BeginPaint(HWND hwnd, PAINTSTRUCT *paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *paint);
// `rect` null: the whole client area. Rectangles of several calls are joined.
BOOL InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT *rect);
// The part still to paint; FALSE when the window is valid.
BOOL GetUpdateRect(HWND hwnd, RECT *rect, BOOL erase);
// Sends WM_PAINT now when the window needs it.
BOOL UpdateWindow(HWND hwnd);

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
BOOL RedrawWindow(HWND hwnd, const RECT *rect, void *region, UINT flags);

// The window's last paint; FALSE when it has never been painted or has gone.
BOOL GetLastPaint(HWND hwnd, SPaintRecord *paint);

// A control's default painting asks its parent for colours: sends `message` (WM_CTLCOLORSTATIC,
// EDIT, BTN or DLG) with the context and the control, and keeps the brush's colour in the paint.
// Without a parent the default colours are used. Returns the brush.
HBRUSH SendControlColour(HWND control, HDC dc, UINT message);

// The default handling of the drawing messages (WM_PAINT, WM_ERASEBKGND, WM_SETREDRAW, WM_SETFONT,
// WM_GETFONT, WM_SETICON, WM_GETICON, WM_CTLCOLOR*); false for any other message.
bool DefDrawingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);
// True when the window is invalid, visible and redrawn (its loop owes it WM_PAINT).
bool WindowNeedsPaint(HWND hwnd);

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr WPARAM ICON_SMALL2 = 2;
