#pragma once
// The GDI+ subset the popups and the Outlook ribbon's images use: start-up and shutdown, bitmaps
// decoded from a file (wide path) or a stream (PNG or BMP, ImageCodec.h), a GDI bitmap made from
// one, and a Graphics on a device context that draws an image
// into the bitmap selected into it. Drawing is source-over with straight alpha; an image drawn
// at another size is scaled by nearest neighbour (each target pixel takes the source pixel under
// its centre). Nothing is shown anywhere: a context without a bitmap of pixels (a window's)
// takes the call and keeps nothing.
//
// As in GDI+, objects made before GdiplusStartup (or after the last shutdown) report
// GdiplusNotInitialized; an object that failed keeps the failure as its last status.

#include "platform/com/Stream.h"
#include "platform/ui/BitmapPixels.h"
#include "platform/ui/DeviceContext.h"

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

using ARGB = DWORD;
using DebugEventProc = void (*)(int level, char *message);

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    DebugEventProc DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
    void *NotificationHook = nullptr;
    void *NotificationUnhook = nullptr;
};

// Version 1 only (UnsupportedGdiplusVersion otherwise); every start-up has its own token.
Status GdiplusStartup(ULONG_PTR *token, const GdiplusStartupInput *input, GdiplusStartupOutput *output);
void GdiplusShutdown(ULONG_PTR token);

class Color {
public:
    Color() = default;
    explicit Color(ARGB argb) : m_argb(argb) {}
    ARGB GetValue() const { return m_argb; }
    BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(m_argb); }

private:
    ARGB m_argb = 0xFF000000u;
};

class Image {
public:
    virtual ~Image() = default;
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    UINT GetWidth() const { return static_cast<UINT>(m_pixels.width); }
    UINT GetHeight() const { return static_cast<UINT>(m_pixels.height); }
    // The last failure (Ok when none); reading it resets it to Ok, except the failure to load.
    Status GetLastStatus() const;

protected:
    Image() = default;
    Status SetStatus(Status status) const;

    SPixels m_pixels;
    Status m_loadStatus = Ok;
    mutable Status m_lastStatus = Ok;

    friend class Graphics;
};

class Bitmap : public Image {
public:
    // A file: the path in UTF-16 (the platform's wide path), read whole.
    explicit Bitmap(const WCHAR *file, BOOL useEmbeddedColorManagement = FALSE);
    // The stream's bytes from its position to its end.
    explicit Bitmap(IStream *stream, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap *FromFile(const WCHAR *file, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap *FromStream(IStream *stream, BOOL useEmbeddedColorManagement = FALSE);

    Status GetPixel(INT x, INT y, Color *color) const;
    // A new 32-bit GDI bitmap (the caller deletes it) of the image drawn over `background`: with
    // a fully transparent background the pixels, alpha included, are the image's own.
    Status GetHBITMAP(const Color &background, HBITMAP *bitmap) const;

private:
    void Decode(Status readStatus, const std::vector<unsigned char> &bytes);
};

class Graphics {
public:
    explicit Graphics(HDC dc);
    static Graphics *FromHDC(HDC dc) { return new Graphics(dc); }
    Graphics(const Graphics &) = delete;
    Graphics &operator=(const Graphics &) = delete;

    Status DrawImage(Image *image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image *image, INT x, INT y)
    {
        return image ? DrawImage(image, x, y, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()))
                     : SetStatus(InvalidParameter);
    }
    Status GetLastStatus() const;

private:
    Status SetStatus(Status status) const;
    HDC m_dc;
    mutable Status m_lastStatus = Ok;
};

} // namespace Gdiplus
