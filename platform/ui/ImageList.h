#pragma once
// Image lists: rows of equal-sized images cut from bitmaps, drawn by index. Nothing is drawn: a
// draw is recorded in the device context (the list, the index and where). Handles of destroyed
// lists are refused.

#include "platform/ui/DeviceContext.h"
#include "platform/ui/GdiObject.h"

class CDC;

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__ *;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// A bitmap gives one image per image width across it; returns the first new image's index, -1
// when the list or the bitmap is not valid. `mask` is kept as the list's mask colour.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int *width, int *height);
// The mask colour given with AddMasked (CLR_NONE before).
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Records the draw of image `index` at (x, y) in the image size; FALSE for an index outside the list.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

class CImageList {
public:
    CImageList() = default;
    ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList &) = delete;
    CImageList &operator=(const CImageList &) = delete;

    BOOL Create(int width, int height, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    int Add(CGdiObject *bitmap, COLORREF mask);
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    BOOL Draw(CDC *dc, int index, POINT point, UINT style);
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }

    HIMAGELIST m_hImageList = nullptr;
};
