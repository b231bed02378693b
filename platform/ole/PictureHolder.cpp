/*
 * Keeps one picture reference and swaps it when a new bitmap is wrapped. The CBitmap overload goes
 * through the HBITMAP one, and the readers ask the held picture or answer for an empty holder.
 */
#include "platform/ole/PictureHolder.h"

#include <utility>

CPictureHolder::~CPictureHolder()
{
    if (m_pPict)
        m_pPict->Release();
}

BOOL CPictureHolder::CreateFromBitmap(HBITMAP bitmap, HPALETTE palette, BOOL transferOwnership)
{
    PICTDESC description;
    description.picType = static_cast<UINT>(PICTYPE_BITMAP);
    description.bmp.hbitmap = bitmap;
    description.bmp.hpal = palette;
    LPPICTURE picture = nullptr;
    const HRESULT hr = OleCreatePictureIndirect(&description, IPicture::Iid, transferOwnership,
                                                reinterpret_cast<void **>(&picture));
    // The old picture is still held after a failure.
    if (FAILED(hr))
        return FALSE;
    // The member is replaced first, so it never points to a released picture.
    if (LPPICTURE old = std::exchange(m_pPict, picture))
        old->Release();
    return TRUE;
}

BOOL CPictureHolder::CreateFromBitmap(CBitmap *bitmap, HPALETTE palette, BOOL transferOwnership)
{
    if (!bitmap || !CreateFromBitmap(static_cast<HBITMAP>(*bitmap), palette, transferOwnership))
        return FALSE;
    // Only after success, so a failure leaves the CBitmap its handle.
    if (transferOwnership)
        bitmap->Detach();
    return TRUE;
}

LPPICTUREDISP CPictureHolder::GetPictureDispatch()
{
    LPPICTUREDISP dispatch = nullptr;
    if (m_pPict)
        m_pPict->QueryInterface(IPictureDisp::Iid, reinterpret_cast<void **>(&dispatch));
    return dispatch;
}

std::int16_t CPictureHolder::GetType()
{
    // Stays the answer when no picture is held.
    std::int16_t type = PICTYPE_UNINITIALIZED;
    if (m_pPict)
        m_pPict->get_Type(&type);
    return type;
}
