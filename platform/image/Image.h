#pragma once
// Icons, bitmaps and cursors as records of where they came from (a file, a module's resource, the
// system), their size and depth; a bitmap read at its own size keeps its pixels too
// (BitmapPixels.h), icons and cursors do not. Files and resources are validated by
// the readers of ImageFormat.h: a missing, truncated, malformed or oversized image gives null and
// GetLastError (ERROR_FILE_NOT_FOUND, ERROR_INVALID_DATA, or a resource error).

#include "platform/resources/Resources.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/GdiObjectTable.h"

using HANDLE = void *;

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;

constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_MONOCHROME = 0x0001;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_LOADTRANSPARENT = 0x0020;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_LOADMAP3DCOLORS = 0x1000;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;

constexpr DWORD ERROR_INVALID_DATA = 13;

// System icons and cursors (LoadIcon and LoadCursor with a null module).
inline LPCSTR const IDI_APPLICATION = MAKEINTRESOURCE(32512);
inline LPCSTR const IDI_HAND = MAKEINTRESOURCE(32513);
inline LPCSTR const IDI_ERROR = IDI_HAND;
inline LPCSTR const IDI_QUESTION = MAKEINTRESOURCE(32514);
inline LPCSTR const IDI_EXCLAMATION = MAKEINTRESOURCE(32515);
inline LPCSTR const IDI_WARNING = IDI_EXCLAMATION;
inline LPCSTR const IDI_ASTERISK = MAKEINTRESOURCE(32516);
inline LPCSTR const IDI_INFORMATION = IDI_ASTERISK;
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCE(32512);
inline LPCSTR const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline LPCSTR const IDC_WAIT = MAKEINTRESOURCE(32514);
inline LPCSTR const IDC_CROSS = MAKEINTRESOURCE(32515);
inline LPCSTR const IDC_SIZEALL = MAKEINTRESOURCE(32646);
inline LPCSTR const IDC_NO = MAKEINTRESOURCE(32648);
inline LPCSTR const IDC_HAND = MAKEINTRESOURCE(32649);

// `module` null with LR_LOADFROMFILE: `name` is a file path. Otherwise `name` is a resource id of
// `module` (BITMAP, ICON or CURSOR resources). `width`/`height` 0 keep the image's own size, or
// with LR_DEFAULTSIZE take the system's icon or cursor size. LR_LOADMAP3DCOLORS turns the pixels of
// a bitmap's three greys into the system's colours: 128 grey into COLOR_3DSHADOW, 192 grey into
// COLOR_3DFACE, 223 grey into COLOR_3DLIGHT.
HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int width, int height, UINT flags);
// Null module: a system icon or cursor (one shared handle each); else the module's resource at
// the system's icon or cursor size.
HICON LoadIcon(HINSTANCE module, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name);
HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name);
// FALSE for a stale handle or one that is not an icon; TRUE (nothing happens) for a system one.
BOOL DestroyIcon(HICON icon);
// A bitmap of its own with the same size and pixels as `image` (the clipboard takes what it is
// given): only IMAGE_BITMAP at its own size (width and height 0) and no flags; null
// (ERROR_INVALID_PARAMETER) otherwise, or for a stale handle or a bitmap without pixels.
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags);
// A bitmap record of that size and depth made in memory (no origin).
HBITMAP CreateBitmapRecord(LONG width, LONG height, WORD bitsPixel);
// The record of an icon, cursor or bitmap; false for a stale handle.
bool GetImageRecord(HANDLE image, SImageRecord *record);
