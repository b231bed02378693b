#pragma once
// Pixels from image files and back: PNG through libpng (palette, grey, RGB, RGBA, 16-bit,
// interlaced, transparency chunks), BMP by the bounds-checked reader of ImageFormat.h, and a
// 32-bit BMP writer. A corrupt, truncated or oversized image gives nothing (libpng's errors are
// caught), never a partial image; at most kMaxBitmapPixels pixels are decoded.

#include "platform/ui/BitmapPixels.h"

#include <optional>
#include <span>

std::optional<SPixels> DecodePng(std::span<const unsigned char> bytes);
// 1, 4, 8, 24 and 32 bits. A plain 32-bit file's fourth byte is its alpha when any pixel has one
// that is not 0, else every pixel is opaque; bit-field masks must be 8 contiguous bits per
// channel, and the alpha mask of a version 4 or 5 header is honoured.
std::optional<SPixels> DecodeBmp(std::span<const unsigned char> bytes);
// A PNG or a BMP, told by its first bytes.
std::optional<SPixels> DecodeImage(std::span<const unsigned char> bytes);
// A 32-bit bottom-up BMP file with a version 4 header and B, G, R, A bit fields.
std::vector<unsigned char> EncodeBmp(const SPixels &pixels);
