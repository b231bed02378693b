/*
 * Wraps a bitmap handle in a reference-counted picture object that answers both through IPicture
 * and through IDispatch. OleCreatePictureIndirect checks the description, builds the object and
 * hands out the interface asked for. A dispatch read goes through the table to the same IPicture
 * getter that a direct call uses, so both ways give the same answer.
 */
#include "platform/ole/OlePicture.h"

#include "platform/image/ImageCodec.h"

namespace {

// The picture object. Its IDispatch is IPictureDisp's: each property read answers from
// IPicture through the table below.
class COlePicture final : public CComObjectRoot<IPicture, IDispatchWithoutTypeInfo<IPictureDisp>> {
public:
    // The size is read once, in pixels; if the bitmap cannot be described it stays 0 by 0.
    COlePicture(HBITMAP bitmap, bool own) : m_bitmap(bitmap), m_own(own)
    {
        BITMAP info;
        if (GetObject(bitmap, sizeof info, &info) == sizeof info) {
            m_width = info.bmWidth;
            m_height = info.bmHeight;
        }
    }
    ~COlePicture() override
    {
        if (m_own)
            DeleteObject(m_bitmap);
    }

    HRESULT get_Handle(OLE_HANDLE *handle) override
    {
        return Answer(handle, static_cast<OLE_HANDLE>(reinterpret_cast<std::uintptr_t>(m_bitmap)));
    }
    HRESULT get_hPal(OLE_HANDLE *palette) override { return Answer(palette, OLE_HANDLE(0)); }
    HRESULT get_Type(std::int16_t *type) override { return Answer(type, PICTYPE_BITMAP); }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC *width) override { return Answer(width, PixelsToHimetric(m_width)); }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC *height) override { return Answer(height, PixelsToHimetric(m_height)); }
    // The pixels are read from the bitmap at each call, not kept. The count is reported even when
    // the write fails, and is 0 if the stream set none.
    HRESULT SaveAsFile(IStream *stream, BOOL, LONG *size) override
    {
        SPixels pixels;
        if (!stream)
            return E_POINTER;
        if (!GetBitmapPixels(m_bitmap, &pixels))
            return E_FAIL;
        const std::vector<unsigned char> file = EncodeBmp(pixels);
        ULONG written = 0;
        const HRESULT hr = stream->Write(file.data(), static_cast<ULONG>(file.size()), &written);
        if (size)
            *size = static_cast<LONG>(written);
        return hr;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *dispids) override
    {
        return GetIDsOfNamesFromTable(Table(), names, count, dispids);
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                   UINT *argError) override
    {
        // The table's entries are IPicture members, so the object is passed as its IPicture base,
        // not as its dispatch base.
        return InvokeFromTable(Table(), static_cast<IPicture *>(this), dispid, flags, params, result, argError);
    }

private:
    // The shared ending of the getters: a null pointer gives E_POINTER, otherwise the value is
    // cast to the property's own type.
    template <class T, class V> static HRESULT Answer(T *out, V value)
    {
        if (!out)
            return E_POINTER;
        *out = static_cast<T>(value);
        return S_OK;
    }
    static const SInterfaceTable &Table()
    {
        // Handles travel as unsigned 32-bit numbers; the type is a short (VT_I2).
        static const SInterfaceTable table{
            IPictureDisp::Iid,
            "IPictureDisp",
            false,
            {DispMember<&IPicture::get_Handle>("Handle", DISPID_PICT_HANDLE, DISPATCH_PROPERTYGET),
             DispMember<&IPicture::get_hPal>("hPal", DISPID_PICT_HPAL, DISPATCH_PROPERTYGET),
             DispMember<&IPicture::get_Type>("Type", DISPID_PICT_TYPE, DISPATCH_PROPERTYGET, {}, VT_I2),
             DispMember<&IPicture::get_Width>("Width", DISPID_PICT_WIDTH, DISPATCH_PROPERTYGET),
             DispMember<&IPicture::get_Height>("Height", DISPID_PICT_HEIGHT, DISPATCH_PROPERTYGET)}};
        return table;
    }

    HBITMAP m_bitmap;
    // Decides whether the destructor deletes the bitmap.
    bool m_own;
    LONG m_width = 0;
    LONG m_height = 0;
};

} // namespace

// An inch is 2540 HIMETRIC units or 96 pixels, and adding 48, half the divisor, rounds to the
// nearest: 10 pixels give 25448 / 96 = 265. The product is 64-bit because it would overflow a LONG
// above some 845,000 pixels.
LONG PixelsToHimetric(LONG pixels) { return static_cast<LONG>((std::int64_t(pixels) * 2540 + 48) / 96); }

HRESULT OleCreatePictureIndirect(PICTDESC *description, REFIID riid, BOOL own, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!description || description->cbSizeofstruct < sizeof(PICTDESC))
        return E_INVALIDARG;
    if (description->picType != static_cast<UINT>(PICTYPE_BITMAP))
        return E_NOTIMPL;
    BITMAP info;
    // Checked before the object exists, so a refused handle is still the caller's whatever `own`
    // says.
    if (GetObject(description->bmp.hbitmap, sizeof info, &info) != sizeof info)
        return E_INVALIDARG;
    auto *picture = new COlePicture(description->bmp.hbitmap, own != FALSE);
    const HRESULT hr = picture->QueryInterface(riid, object);
    // QueryInterface took the caller's reference and this drops the creator's. If the interface is
    // not supported, the picture goes here, and an owned bitmap with it.
    picture->Release();
    return hr;
}
