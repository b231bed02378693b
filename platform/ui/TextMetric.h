#pragma once
// Text size without fonts on a screen. Every face on every machine follows one rule, so sizes in
// tests are exact: with h the font's pixel height (|lfHeight|, 16 for 0; a point size p is
// -(p * 96 / 72) at the fixed 96 dpi), a character is ceil(h / 2) wide and a line is
// h + ceil(h / 4) high. Text is counted in UTF-16 units. The screen is a fixed 1920 x 1080.

#include "platform/ui/Gdi.h"

#include <string_view>

struct TEXTMETRIC {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 96;
    LONG tmDigitizedAspectY = 96;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};

// The rule.
LONG FontPixelHeight(const LOGFONT &font);
LONG AverageCharWidth(const LOGFONT &font);
LONG LineHeight(const LOGFONT &font);
SIZE TextExtent(const LOGFONT &font, std::string_view text);
TEXTMETRIC TextMetricOf(const LOGFONT &font);
// The font of `font`, or the system font's for null or a stale handle.
LOGFONT LogFontOf(HFONT font);

// DrawText's formats that change the size of the text.
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
// The size DrawText gives `text`: lines break at "\n" (not with DT_SINGLELINE) and, with
// DT_WORDBREAK, between words that would pass `width`.
SIZE DrawTextExtent(const LOGFONT &font, std::string_view text, UINT format, LONG width);

// Dialog base units of the system font: LOWORD the width, HIWORD the height.
LONG GetDialogBaseUnits();
// Dialog units to pixels with the window's font (WM_GETFONT; the system font without one):
// x * width / 4, y * height / 8.
BOOL MapDialogRect(HWND dialog, RECT *rect);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_CMONITORS = 80;
// From one fixed table; 0 for a number outside it.
int GetSystemMetrics(int index);

// The desktop: a window of the screen's size that belongs to no thread.
HWND GetDesktopWindow();
