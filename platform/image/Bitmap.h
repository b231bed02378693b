#pragma once
// MFC's CBitmap: owns a bitmap handle; LoadBitmap reads the calling module's resources.

#include "platform/image/Image.h"
#include "platform/ui/GdiObject.h"

class CBitmap : public CGdiObject {
public:
    BOOL LoadBitmap(UINT id) { return Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(id)))); }
    int GetBitmap(BITMAP *bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};
