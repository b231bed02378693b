#pragma once
// Bounds-checked readers of the BMP and ICO/CUR formats: they validate a file's headers against
// its size and give the image's size and depth, never reading outside the bytes given. `head`
// holds the start of the file (at least its headers), `fileSize` the whole file's size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct SImageInfo {
    std::int32_t width = 0;
    std::int32_t height = 0; // always positive; bottom-up and top-down files alike
    std::uint16_t bitsPixel = 0;
};

// The largest width or height accepted.
constexpr std::int32_t kMaxImageSide = 16384;
// How much of a file the readers need at most: the BMP headers, or an ICO directory.
constexpr std::size_t kImageHeadBytes = 6 + 16 * 0xFFFF;
// The BMP file header in front of the information header.
constexpr std::size_t kBmpFileHeader = 14;

// A BMP file: "BM", an information header of 40, 108 or 124 bytes, 1, 4, 8, 24 or 32 bits per
// pixel, BI_RGB or BI_BITFIELDS (16 and 32 bits), rows either way up, its palette and pixel rows
// inside the file.
std::optional<SImageInfo> ReadBmpInfo(std::span<const unsigned char> head, std::uint64_t fileSize);

// An ICO (type 1) or CUR (type 2) file: at least one entry, every entry's image inside the file.
struct SIconFileInfo {
    bool cursor = false;
    std::vector<SImageInfo> entries;
};
std::optional<SIconFileInfo> ReadIconInfo(std::span<const unsigned char> head, std::uint64_t fileSize);
// The entry that fits `width` x `height` best: an exact size with the most bits, else the largest.
SImageInfo BestIconEntry(const SIconFileInfo &icon, std::int32_t width, std::int32_t height);
