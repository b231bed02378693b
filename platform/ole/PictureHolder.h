#pragma once
// MFC's CPictureHolder: owns one picture (IPicture) and hands out its IPictureDisp.

#include "platform/image/Bitmap.h"
#include "platform/ole/OlePicture.h"

class CPictureHolder {
public:
    CPictureHolder() = default;
    ~CPictureHolder();
    CPictureHolder(const CPictureHolder &) = delete;
    CPictureHolder &operator=(const CPictureHolder &) = delete;

    // A picture of `bitmap`; with `transferOwnership` the picture deletes the bitmap when it goes
    // (and the bitmap must not be deleted by the caller). The previous picture is released.
    BOOL CreateFromBitmap(HBITMAP bitmap, HPALETTE palette = nullptr, BOOL transferOwnership = FALSE);
    // The CBitmap's handle; with `transferOwnership` the CBitmap lets go of it.
    BOOL CreateFromBitmap(CBitmap *bitmap, HPALETTE palette = nullptr, BOOL transferOwnership = TRUE);
    // The picture's IPictureDisp with a reference for the caller; null when there is none.
    LPPICTUREDISP GetPictureDispatch();
    std::int16_t GetType();

    LPPICTURE m_pPict = nullptr;
};
