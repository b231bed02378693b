/*
 * Keeps image lists as sizes and counts in one process-wide map, without holding the images
 * themselves. Every call by handle looks the handle up under the map's lock, so a destroyed list
 * yields a fallback value. CImageList owns one such handle and destroys it when it goes.
 */
#include "platform/ui/ImageList.h"

#include "platform/ui/DC.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

struct HIMAGELIST__ {
    int width = 0;
    int height = 0;
    int count = 0;
    COLORREF mask = CLR_NONE;
};

namespace {

// The live lists; a destroyed list's handle is found no more.
struct SImageLists {
    std::mutex lock;
    std::map<HIMAGELIST, std::unique_ptr<HIMAGELIST__>> lists;
};

SImageLists &Lists()
{
    // Never destroyed, so lists can still be looked up while the process exits.
    static auto *lists = new SImageLists;
    return *lists;
}

// Runs `access` on the list under the lock; `fallback` for a stale handle.
template <class Result, class Access> Result WithList(HIMAGELIST list, Result fallback, Access access)
{
    // The lock is held while `access` runs and is not recursive, so `access` must not call another
    // ImageList function.
    std::lock_guard lock(Lists().lock);
    auto it = Lists().lists.find(list);
    return it == Lists().lists.end() ? fallback : access(*it->second);
}

} // namespace

HIMAGELIST ImageList_Create(int width, int height, UINT, int, int)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto record = std::make_unique<HIMAGELIST__>();
    record->width = width;
    record->height = height;
    // The handle is the record's own address, taken before the move hands ownership to the map.
    const HIMAGELIST handle = record.get();
    std::lock_guard lock(Lists().lock);
    Lists().lists.emplace(handle, std::move(record));
    return handle;
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    std::lock_guard lock(Lists().lock);
    return Lists().lists.erase(list) ? TRUE : FALSE;
}

namespace {

int AddStrip(HIMAGELIST list, HBITMAP image, COLORREF mask)
{
    BITMAP bitmap;
    // Read before the list lock is taken; a stale bitmap copies 0 bytes and ends here.
    if (!image || GetObject(image, sizeof bitmap, &bitmap) != sizeof bitmap)
        return -1;
    return WithList(list, -1, [&](HIMAGELIST__ &record) {
        const int first = record.count;
        // Only whole images count, but at least one: a bitmap 100 wide in a list of width 16 adds
        // 6, and one 10 wide adds 1.
        record.count += std::max(1, static_cast<int>(bitmap.bmWidth) / record.width);
        // CLR_NONE means no mask was given, so ImageList_Add leaves an earlier mask colour alone.
        if (mask != CLR_NONE)
            record.mask = mask;
        return first;
    });
}

} // namespace

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) { return AddStrip(list, image, CLR_NONE); }

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) { return AddStrip(list, image, mask); }

int ImageList_GetImageCount(HIMAGELIST list)
{
    return WithList(list, 0, [](HIMAGELIST__ &record) { return record.count; });
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int *width, int *height)
{
    return WithList(list, FALSE, [&](HIMAGELIST__ &record) {
        if (width)
            *width = record.width;
        if (height)
            *height = record.height;
        return TRUE;
    });
}

COLORREF ImageList_GetBkColor(HIMAGELIST list)
{
    return WithList(list, CLR_NONE, [](HIMAGELIST__ &record) { return record.mask; });
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT)
{
    RECT rect;
    // The index check and the size come from one locked look at the list; the draw is recorded
    // after the lock is released.
    const bool valid = WithList(list, false, [&](HIMAGELIST__ &record) {
        rect = RECT{x, y, x + record.width, y + record.height};
        return index >= 0 && index < record.count;
    });
    return valid ? RecordImageDraw(dc, list, index, rect) : FALSE;
}

BOOL CImageList::Create(int width, int height, UINT flags, int initial, int grow)
{
    // The old list goes first, so a failed creation leaves the object empty rather than with its
    // former list.
    DeleteImageList();
    m_hImageList = ImageList_Create(width, height, flags, initial, grow);
    return m_hImageList ? TRUE : FALSE;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::Add(CGdiObject *bitmap, COLORREF mask)
{
    return bitmap ? ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(bitmap->GetSafeHandle()), mask) : -1;
}

BOOL CImageList::Draw(CDC *dc, int index, POINT point, UINT style)
{
    return dc ? ImageList_Draw(m_hImageList, index, dc->GetSafeHdc(), point.x, point.y, style) : FALSE;
}
