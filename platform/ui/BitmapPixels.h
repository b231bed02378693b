#pragma once
// The pixels of a bitmap: 32 bits each, rows top-down, bytes B, G, R, A with straight alpha (the
// colour is not multiplied by alpha; 255 is opaque). A bitmap record shares its pixels with every
// copy of the record; drawing changes them after the record is made, so they have a lock of
// their own. Bitmaps made from files, resources and memory contexts carry pixels; a bitmap record
// without them (CreateBitmapRecord) draws nothing and reads as no pixels.

#include "platform/ui/Gdi.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct SPixels {
    LONG width = 0;
    LONG height = 0;
    std::vector<std::uint8_t> bgra;

    SPixels() = default;
    // Every pixel `fill` (0xAARRGGBB).
    SPixels(LONG w, LONG h, std::uint32_t fill = 0);
    std::uint8_t *At(LONG x, LONG y) { return &bgra[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t *At(LONG x, LONG y) const { return &bgra[(static_cast<std::size_t>(y) * width + x) * 4]; }
    // 0xAARRGGBB of a pixel inside the image.
    std::uint32_t Argb(LONG x, LONG y) const;
};

struct SBitmapPixels {
    std::mutex lock;
    SPixels pixels;
};

// The largest bitmap made with pixels (width times height): 64 MB of pixels.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t(1) << 24;

// A 32-bit bitmap that holds `pixels`; null (ERROR_INVALID_PARAMETER) for an empty or oversized one.
HBITMAP CreateBitmapFromPixels(SPixels pixels);
// A copy of the bitmap's pixels; false for a stale handle or a bitmap without pixels.
bool GetBitmapPixels(HBITMAP bitmap, SPixels *pixels);
// Runs `change` on the bitmap's pixels under their lock; false as for GetBitmapPixels.
bool ChangeBitmapPixels(HBITMAP bitmap, const std::function<void(SPixels &)> &change);

// A bitmap of the context's depth (a memory context: its selected bitmap's; the screen: 32 bits),
// black and opaque; null for a stale context, a size of 0 or less, or an oversized one.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// The colour of a pixel of the bitmap selected into `dc` (its alpha dropped); CLR_INVALID outside
// the bitmap, for a context whose bitmap has no pixels, or for a stale context.
COLORREF GetPixel(HDC dc, int x, int y);
