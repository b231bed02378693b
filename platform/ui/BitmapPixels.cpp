/*
 * Makes bitmaps that carry pixels, and reads or changes those pixels by handle. Each access looks
 * up the record, takes a shared pointer to its pixel block, which keeps the block alive while in
 * use, and locks it. Callers receive a copy or run a callback under the lock.
 */
#include "platform/ui/BitmapPixels.h"

#include "platform/ui/DeviceContext.h"
#include "platform/ui/GdiObjectTable.h"

namespace {

std::shared_ptr<SBitmapPixels> PixelsOf(HBITMAP bitmap)
{
    auto object = CGdiObjectTable::Instance().Find(bitmap, EGdiKind::Bitmap);
    return object ? object->image.pixels : nullptr;
}

// Takes 64-bit sizes so that the product of two 32-bit ones cannot overflow. 4096 by 4096 is
// exactly the limit and passes; 4097 by 4096 does not.
bool FitsBitmap(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width * height <= kMaxBitmapPixels;
}

HBITMAP AddBitmap(SPixels pixels, WORD bitsPixel)
{
    auto object = std::make_shared<SGdiObject>();
    object->kind = EGdiKind::Bitmap;
    object->image.width = pixels.width;
    object->image.height = pixels.height;
    object->image.bitsPixel = bitsPixel;
    object->image.pixels = std::make_shared<SBitmapPixels>();
    object->image.pixels->pixels = std::move(pixels);
    return AddGdiObject<HBITMAP>(object);
}

} // namespace

SPixels::SPixels(LONG w, LONG h, std::uint32_t fill) : width(w), height(h)
{
    bgra.resize(static_cast<std::size_t>(w) * h * 4);
    // Writes the lowest byte first, giving B, G, R, A: 0xFF000000 becomes 0, 0, 0, 255.
    for (std::size_t i = 0; i < bgra.size(); i += 4)
        for (int c = 0; c < 4; ++c)
            bgra[i + c] = static_cast<std::uint8_t>(fill >> (8 * c));
}

std::uint32_t SPixels::Argb(LONG x, LONG y) const
{
    const std::uint8_t *p = At(x, y);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

HBITMAP CreateBitmapFromPixels(SPixels pixels)
{
    // At does not check its index, so a buffer that does not match the stated size must not get
    // in.
    if (!FitsBitmap(pixels.width, pixels.height) ||
        pixels.bgra.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddBitmap(std::move(pixels), 32);
}

bool GetBitmapPixels(HBITMAP bitmap, SPixels *pixels)
{
    auto shared = PixelsOf(bitmap);
    if (!shared || !pixels)
        return false;
    std::lock_guard lock(shared->lock);
    *pixels = shared->pixels;
    return true;
}

bool ChangeBitmapPixels(HBITMAP bitmap, const std::function<void(SPixels &)> &change)
{
    auto shared = PixelsOf(bitmap);
    if (!shared)
        return false;
    std::lock_guard lock(shared->lock);
    // Runs with the lock held, so `change` must not read or change the same bitmap by handle,
    // which would lock twice. It must also keep the size, which the record stores separately.
    change(shared->pixels);
    return true;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    auto context = FindDeviceContext(dc);
    if (!context)
        return nullptr;
    if (!FitsBitmap(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the recorded depth varies; the pixels take 32 bits each whatever it says.
    WORD bits = 32;
    if (context->memory) {
        if (auto object = CGdiObjectTable::Instance().Find(context->state.bitmap, EGdiKind::Bitmap))
            bits = object->image.bitsPixel;
    }
    return AddBitmap(SPixels(width, height, 0xFF000000u), bits);
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    auto context = FindDeviceContext(dc);
    if (!context)
        return CLR_INVALID;
    SPixels pixels;
    // Copies the whole bitmap for one pixel; to read many, call GetBitmapPixels once.
    if (!GetBitmapPixels(context->state.bitmap, &pixels) || x < 0 || y < 0 || x >= pixels.width || y >= pixels.height)
        return CLR_INVALID;
    const std::uint8_t *p = pixels.At(x, y);
    return RGB(p[2], p[1], p[0]);
}
