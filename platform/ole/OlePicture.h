#pragma once
// OLE pictures of bitmaps: OleCreatePictureIndirect wraps a bitmap handle in an object with
// IPicture (handle, type, size in HIMETRIC, SaveAsFile as a 32-bit BMP) and IPictureDisp (the
// properties Handle 0, hPal 2, Type 3, Width 4 and Height 5, read through IDispatch). A picture
// made with fOwn deletes its bitmap when its last reference goes; without, the bitmap stays the
// caller's. Pictures are in-process objects: their handles mean something only in this process.

#include "platform/com/Dispatch.h"
#include "platform/com/Stream.h"
#include "platform/ui/Messages.h"

using OLE_HANDLE = UINT;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
struct HPALETTE__;
using HPALETTE = HPALETTE__ *;

constexpr std::int16_t PICTYPE_UNINITIALIZED = -1;
constexpr std::int16_t PICTYPE_NONE = 0;
constexpr std::int16_t PICTYPE_BITMAP = 1;
constexpr std::int16_t PICTYPE_METAFILE = 2;
constexpr std::int16_t PICTYPE_ICON = 3;
constexpr std::int16_t PICTYPE_ENHMETAFILE = 4;

constexpr DISPID DISPID_PICT_HANDLE = 0;
constexpr DISPID DISPID_PICT_HPAL = 2;
constexpr DISPID DISPID_PICT_TYPE = 3;
constexpr DISPID DISPID_PICT_WIDTH = 4;
constexpr DISPID DISPID_PICT_HEIGHT = 5;

struct PICTDESC {
    UINT cbSizeofstruct = sizeof(PICTDESC);
    UINT picType = 0;
    struct {
        HBITMAP hbitmap = nullptr;
        HPALETTE hpal = nullptr;
    } bmp;
};

struct IPicture : IUnknown {
    static constexpr IID Iid = MakeGuid("7BF80980-BF32-101A-8BBB-00AA00300CAB");
    virtual HRESULT get_Handle(OLE_HANDLE *handle) = 0;
    virtual HRESULT get_hPal(OLE_HANDLE *palette) = 0;
    virtual HRESULT get_Type(std::int16_t *type) = 0;
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC *width) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC *height) = 0;
    // Writes the bitmap as a BMP file to `stream`; `size` gets the bytes written.
    virtual HRESULT SaveAsFile(IStream *stream, BOOL saveMemCopy, LONG *size) = 0;
};

// A dispinterface: its properties are reached through IDispatch::Invoke only.
struct IPictureDisp : IDispatch {
    static constexpr IID Iid = MakeGuid("7BF80981-BF32-101A-8BBB-00AA00300CAB");
    using Bases = std::tuple<IDispatch>;
};
using LPPICTUREDISP = IPictureDisp *;
using LPPICTURE = IPicture *;

// PICTYPE_BITMAP only (E_NOTIMPL for the other types, E_INVALIDARG for a stale bitmap).
HRESULT OleCreatePictureIndirect(PICTDESC *description, REFIID riid, BOOL own, void **object);

// HIMETRIC (0.01 mm) from pixels at the screen's 96 dots per inch, rounded.
LONG PixelsToHimetric(LONG pixels);
