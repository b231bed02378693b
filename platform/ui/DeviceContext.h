#pragma once
// Device contexts that record instead of drawing. A context keeps the state a painter sets (text
// and background colour, background mode, the selected font, brush and bitmap) and a draw list of
// the calls made on it, with the state each call ran under. A window's paint context hands its
// list and final state to the window as its last paint (Paint.h).

#include "platform/ui/Gdi.h"

#include <memory>
#include <string>
#include <vector>

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

struct SDcState {
    COLORREF textColour = 0x000000;
    COLORREF backColour = 0xFFFFFF;
    int backMode = OPAQUE;
    HFONT font = nullptr;    // null: the system font
    HBRUSH brush = nullptr;  // null: the white stock brush
    HBITMAP bitmap = nullptr;
};

enum class EDrawCall { FillRect, FrameRect, DrawText, TextOut, DrawIcon, DrawImage };

struct SDrawCall {
    EDrawCall kind = EDrawCall::FillRect;
    RECT rect;                    // the call's rectangle (TextOut, DrawIcon: the text's or icon's box)
    std::string text;
    UINT format = 0;              // DrawText's format
    COLORREF brushColour = CLR_NONE;
    HICON icon = nullptr;
    const void *imageList = nullptr; // DrawImage: the image list and the image's index
    int image = -1;
    SDcState state;               // the state the call ran under
};

struct SDeviceContext {
    HWND hwnd = nullptr;  // null for a memory context and the screen's
    bool memory = false;  // made by CreateCompatibleDC: draws on its selected bitmap
    bool painting = false; // BeginPaint's: it may draw only on `paintRect`
    RECT paintRect;
    SDcState state;
    std::vector<SDcState> saved;
    std::vector<SDrawCall> calls;
    COLORREF controlBrushColour = CLR_NONE; // the colour of the brush a WM_CTLCOLOR* answer gave
};

// The colour a brush paints: a brush handle, or a system colour index + 1 as window classes give
// it; CLR_NONE for a null brush or no brush.
COLORREF BrushColour(HBRUSH brush);

// Null for a stale handle (last error ERROR_INVALID_HANDLE).
std::shared_ptr<SDeviceContext> FindDeviceContext(HDC dc);
// A new context drawing on `hwnd` (null for a memory one).
HDC CreateDeviceContext(HWND hwnd);

HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// A memory context: GDI calls are recorded; GDI+ draws into the pixels of its selected bitmap.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Returns the saved state's level (1 for the first), 0 on failure.
int SaveDC(HDC dc);
// A negative level counts back from the last save (-1 the last).
BOOL RestoreDC(HDC dc, int level);

// Returns the previously selected object of that kind (a stock one if none was), null when the
// handle is not a live font, brush or bitmap.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Return the previous value; CLR_INVALID or 0 for a stale context.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT *rect, HBRUSH brush);
// With DT_CALCRECT only measures: `rect` grows or shrinks to the text (its left and top kept).
// Returns the text's height. `count` -1: up to the terminating zero.
int DrawText(HDC dc, LPCSTR text, int count, RECT *rect, UINT format);
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// Records the drawing of image `image` of an image list at `rect` (the image lists' own call).
BOOL RecordImageDraw(HDC dc, const void *imageList, int image, const RECT &rect);

constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
// The rectangle the context may draw on, in its own coordinates: a paint's update rectangle, else
// the window's client area, the selected bitmap (a memory context) or the screen. Returns
// SIMPLEREGION, NULLREGION when it is empty, 0 for a stale context or a null rectangle.
int GetClipBox(HDC dc, RECT *rect);

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE *size);
struct TEXTMETRIC;
BOOL GetTextMetrics(HDC dc, TEXTMETRIC *metric);

constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
int GetDeviceCaps(HDC dc, int index);
