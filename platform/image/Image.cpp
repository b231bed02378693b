/*
 * Loads bitmaps, icons and cursors from module resources or files and registers them as records in
 * the GDI object table. LoadImage is the common path: OpenSource finds the bytes, a reader takes
 * size and depth from their head, and AddImage turns the record into a handle. Pixels are kept
 * just for bitmaps read whole at their own size; icons and cursors stay records of size, depth and
 * origin. System icons and cursors take another path and are shared stock objects.
 */
#include "platform/image/Image.h"

#include "platform/image/ImageCodec.h"
#include "platform/image/ImageFormat.h"
#include "platform/ui/TextMetric.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace {

CGdiObjectTable &Table() { return CGdiObjectTable::Instance(); }

// Whatever is neither bitmap nor icon counts as a cursor, so LoadImage has to refuse unknown types
// first.
EGdiKind KindOf(UINT type)
{
    return type == IMAGE_BITMAP ? EGdiKind::Bitmap : type == IMAGE_ICON ? EGdiKind::Icon : EGdiKind::Cursor;
}

HANDLE AddImage(EGdiKind kind, SImageRecord record, bool stock = false)
{
    auto object = std::make_shared<SGdiObject>();
    object->kind = kind;
    object->stock = stock;
    object->image = std::move(record);
    return CGdiObjectTable::Instance().Add(object);
}

// The start of a file (what the readers need) and its size; false (last error set) when it
// cannot be read.
bool ReadFileHead(const std::string &path, std::vector<unsigned char> &head, std::uint64_t &size)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    size = static_cast<std::uint64_t>(file.tellg());
    // At most kImageHeadBytes are read, while size still reports the whole file; comparing the two
    // later tells whether the head is complete.
    head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kImageHeadBytes)));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char *>(head.data()), static_cast<std::streamsize>(head.size()))) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// Where the image's bytes are and where they came from.
struct SImageSource {
    // A view, not a copy: it points into fileHead for a file and into the resource's memory
    // otherwise. A copy of this struct would still point into the first one's fileHead, so
    // OpenSource fills the caller's struct in place.
    std::span<const unsigned char> head;
    std::uint64_t size = 0;
    SImageOrigin origin;
    std::vector<unsigned char> fileHead; // a file's bytes, owned here
};

bool OpenSource(HINSTANCE module, LPCSTR name, UINT type, UINT flags, SImageSource &source)
{
    if (flags & LR_LOADFROMFILE) {
        // A numeric resource id is not a readable string pointer, so it must not reach the file
        // functions.
        if (!name || IS_INTRESOURCE(name)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        source.origin.file = name;
        if (!ReadFileHead(name, source.fileHead, source.size))
            return false;
        source.head = source.fileHead;
        return true;
    }
    // Icons and cursors are looked up by their group, the directory that lists the sizes on offer.
    LPCSTR resourceType = type == IMAGE_BITMAP ? RT_BITMAP : type == IMAGE_ICON ? RT_GROUP_ICON : RT_GROUP_CURSOR;
    const HRSRC resource = FindResource(module, name, resourceType);
    if (!resource)
        return false;
    const auto *data = static_cast<const unsigned char *>(LockResource(LoadResource(module, resource)));
    source.size = SizeofResource(module, resource);
    source.head = std::span<const unsigned char>(data, static_cast<std::size_t>(source.size));
    source.origin.module = module;
    // A numeric id is recorded as text with a hash sign, so id 101 becomes "#101"; a named
    // resource keeps its name.
    source.origin.resource = IS_INTRESOURCE(name)
                                 ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name))
                                 : std::string(name);
    return true;
}

// A bitmap read whole at its own size keeps its pixels (a stretched one only its record).
void AttachPixels(const SImageSource &source, SImageRecord &record)
{
    // A file longer than kImageHeadBytes has just its start here, so its bitmap keeps no pixels.
    if (source.head.size() != source.size)
        return;
    auto pixels = DecodeBmp(source.head);
    // Width and height in the record are those asked for: a 16 x 16 bitmap loaded as 32 x 32 stops
    // here and stays without pixels.
    if (!pixels || pixels->width != record.width || pixels->height != record.height)
        return;
    record.pixels = std::make_shared<SBitmapPixels>();
    record.pixels->pixels = std::move(*pixels);
}

// The bitmap's three greys become the system's colours of three-dimensional elements.
void MapThreeDColours(SImageRecord &record)
{
    if (!record.pixels)
        return;
    const std::pair<COLORREF, int> kGreys[] = {
        {RGB(128, 128, 128), COLOR_3DSHADOW}, {RGB(192, 192, 192), COLOR_3DFACE}, {RGB(223, 223, 223), COLOR_3DLIGHT}};
    SPixels &pixels = record.pixels->pixels;
    for (std::size_t at = 0; at + 3 < pixels.bgra.size(); at += 4) {
        // Bytes lie in the order blue, green, red, alpha, hence the reversed offsets. The colour
        // is read once before the loop, so a grey already replaced is not mapped a second time
        // when the system colour equals another grey of the table. Alpha is left as it was.
        const COLORREF colour = RGB(pixels.bgra[at + 2], pixels.bgra[at + 1], pixels.bgra[at]);
        for (const auto &[grey, index] : kGreys) {
            if (colour != grey)
                continue;
            const COLORREF system = GetSysColor(index);
            pixels.bgra[at] = GetBValue(system);
            pixels.bgra[at + 1] = GetGValue(system);
            pixels.bgra[at + 2] = GetRValue(system);
        }
    }
}

// The system's size for an icon or cursor asked with LR_DEFAULTSIZE and no size of its own.
void DefaultSize(UINT type, UINT flags, int &width, int &height)
{
    if (!(flags & LR_DEFAULTSIZE) || type == IMAGE_BITMAP)
        return;
    // Each side is filled in on its own: width 48 with height 0 keeps the 48 and takes the
    // system's height. Without the flag a 0 stays, and LoadImage then uses the chosen entry's
    // size.
    if (width == 0)
        width = GetSystemMetrics(type == IMAGE_ICON ? SM_CXICON : SM_CXCURSOR);
    if (height == 0)
        height = GetSystemMetrics(type == IMAGE_ICON ? SM_CYICON : SM_CYCURSOR);
}

// Hands out one handle for each kind and id, made at the first request. It is marked as stock,
// which makes DestroyIcon leave it in the table for its other users.
HANDLE SystemImage(EGdiKind kind, LPCSTR name)
{
    struct SSystemImages {
        std::mutex lock;
        std::map<std::pair<EGdiKind, WORD>, HANDLE> handles;
    };
    static auto *images = new SSystemImages;
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto id = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
    std::lock_guard lock(images->lock);
    // A reference to the map's slot, null when just inserted; the assignment below stores the new
    // handle there. The lock is held throughout, so two threads asking first get the same handle.
    HANDLE &handle = images->handles[{kind, id}];
    if (!handle) {
        SImageRecord record;
        record.width = record.height = GetSystemMetrics(kind == EGdiKind::Icon ? SM_CXICON : SM_CXCURSOR);
        record.bitsPixel = 32;
        record.origin.systemId = id;
        handle = AddImage(kind, record, true);
    }
    return handle;
}

} // namespace

HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int width, int height, UINT flags)
{
    // The lower bound needs no test because type is unsigned. A size of 0 is allowed and means the
    // default or the image's own.
    if (type > IMAGE_CURSOR || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SImageSource source;
    if (!OpenSource(module, name, type, flags, source))
        return nullptr;
    SImageRecord record;
    record.origin = source.origin;
    // Must come before the entry is chosen below, since BestIconEntry picks by the size that is
    // wanted.
    DefaultSize(type, flags, width, height);
    if (type == IMAGE_BITMAP) {
        const auto info = ReadBmpInfo(source.head, source.size);
        if (!info) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        record.width = width ? width : info->width;
        record.height = height ? height : info->height;
        record.bitsPixel = info->bitsPixel;
        // Needs the final width and height in the record, which it compares with the decoded
        // pixels; the colour mapping in turn needs the pixels attached here.
        AttachPixels(source, record);
        if (flags & LR_LOADMAP3DCOLORS)
            MapThreeDColours(record);
    } else {
        const auto info = ReadIconInfo(source.head, source.size);
        // Icon and cursor data share one reader, so a cursor asked for as an icon, or the reverse,
        // is refused here.
        if (!info || info->cursor != (type == IMAGE_CURSOR)) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        const SImageInfo entry = BestIconEntry(*info, width, height);
        // The record takes the size asked for even when the entry differs: a request for 48 met by
        // a 32-pixel entry is recorded as 48, with that entry's colour depth.
        record.width = width ? width : entry.width;
        record.height = height ? height : entry.height;
        record.bitsPixel = entry.bitsPixel;
    }
    return AddImage(KindOf(type), record);
}

HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags)
{
    SPixels pixels;
    // Supports a plain copy of a bitmap's pixels: another type, a size, a flag, or a bitmap whose
    // pixels cannot be had gives ERROR_INVALID_PARAMETER.
    if (type != IMAGE_BITMAP || width != 0 || height != 0 || flags != 0 ||
        !GetBitmapPixels(static_cast<HBITMAP>(image), &pixels)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateBitmapFromPixels(std::move(pixels));
}

HICON LoadIcon(HINSTANCE module, LPCSTR name)
{
    // A null module asks for one of the system's own images, which is shared and not loaded again.
    if (!module)
        return static_cast<HICON>(SystemImage(EGdiKind::Icon, name));
    return static_cast<HICON>(LoadImage(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

HCURSOR LoadCursor(HINSTANCE module, LPCSTR name)
{
    if (!module)
        return static_cast<HCURSOR>(SystemImage(EGdiKind::Cursor, name));
    return static_cast<HCURSOR>(LoadImage(module, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name)
{
    return static_cast<HBITMAP>(LoadImage(module, name, IMAGE_BITMAP, 0, 0, 0));
}

BOOL DestroyIcon(HICON icon)
{
    auto object = Table().Find(icon, EGdiKind::Icon);
    if (!object)
        return FALSE;
    // Destroying a stock icon reports success but removes nothing, because SystemImage keeps
    // handing out the same handle.
    return object->stock || Table().Remove(icon, EGdiKind::Icon) ? TRUE : FALSE;
}

// The new bitmap has a size and depth but no pixels.
HBITMAP CreateBitmapRecord(LONG width, LONG height, WORD bitsPixel)
{
    SImageRecord record;
    record.width = width;
    record.height = height;
    record.bitsPixel = bitsPixel;
    return static_cast<HBITMAP>(AddImage(EGdiKind::Bitmap, record));
}

bool GetImageRecord(HANDLE image, SImageRecord *record)
{
    auto object = Table().FindAny(image);
    // FindAny does not filter by kind, so other GDI objects are turned away here. The copy handed
    // out shares its pixel block with the object and does not duplicate it.
    if (!object || !record ||
        (object->kind != EGdiKind::Bitmap && object->kind != EGdiKind::Icon && object->kind != EGdiKind::Cursor))
        return false;
    *record = object->image;
    return true;
}
