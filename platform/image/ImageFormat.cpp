/*
 * Checks the headers of BMP, icon and cursor files and extracts sizes and depths without decoding
 * pixels. Each reader first proves through CReader::Has that the fields lie inside `head`, then
 * tests the offsets they contain against `fileSize`, which may be larger than `head`.
 * BestIconEntry afterwards picks one entry from a list that ReadIconInfo accepted.
 */
#include "platform/image/ImageFormat.h"

#include <algorithm>

namespace {

// Little-endian fields read only after their bounds were checked.
class CReader {
public:
    explicit CReader(std::span<const unsigned char> bytes) : m_bytes(bytes) {}
    // The sum is taken in 64 bits, so the offsets and counts used here cannot wrap it. The field
    // readers below rely on this having been asked first.
    bool Has(std::uint64_t offset, std::uint64_t count) const { return offset + count <= m_bytes.size(); }
    std::uint32_t U16(std::size_t at) const { return m_bytes[at] | (std::uint32_t(m_bytes[at + 1]) << 8); }
    std::uint32_t U32(std::size_t at) const { return U16(at) | (U16(at + 2) << 16); }
    std::int32_t S32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    std::uint8_t U8(std::size_t at) const { return m_bytes[at]; }

private:
    std::span<const unsigned char> m_bytes;
};

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

bool ValidSide(std::int64_t side) { return side > 0 && side <= kMaxImageSide; }

} // namespace

std::optional<SImageInfo> ReadBmpInfo(std::span<const unsigned char> head, std::uint64_t fileSize)
{
    const CReader in(head);
    // 18 bytes are just enough to read the information header's own size; the rest of that header
    // is checked once its size is known.
    if (fileSize < head.size() || !in.Has(0, kBmpFileHeader + 4) || in.U8(0) != 'B' || in.U8(1) != 'M')
        return std::nullopt;
    const std::uint32_t pixelOffset = in.U32(10);
    const std::uint32_t infoSize = in.U32(kBmpFileHeader);
    if ((infoSize != 40 && infoSize != 108 && infoSize != 124) || !in.Has(kBmpFileHeader, infoSize))
        return std::nullopt;
    const std::int64_t width = in.S32(kBmpFileHeader + 4);
    const std::int64_t height = in.S32(kBmpFileHeader + 8);
    const std::uint32_t planes = in.U16(kBmpFileHeader + 12);
    const std::uint32_t bits = in.U16(kBmpFileHeader + 14);
    const std::uint32_t compression = in.U32(kBmpFileHeader + 16);
    const std::uint32_t coloursUsed = in.U32(kBmpFileHeader + 32);
    // Negated in 64 bits, because the lowest 32-bit height has no positive counterpart in 32 bits.
    // ValidSide then refuses it as too large.
    const std::int64_t rows = height < 0 ? -height : height;
    if (!ValidSide(width) || !ValidSide(rows) || planes != 1)
        return std::nullopt;
    const bool palette = bits == 1 || bits == 4 || bits == 8;
    if (!palette && bits != 24 && bits != 32)
        return std::nullopt;
    if (compression != kBiRgb && !(compression == kBiBitfields && bits == 32))
        return std::nullopt;
    // Masks follow a 40-byte header; the larger headers hold them.
    std::uint64_t tables = (compression == kBiBitfields && infoSize == 40) ? 12 : 0;
    if (palette) {
        const std::uint64_t maxColours = 1ull << bits;
        if (coloursUsed > maxColours)
            return std::nullopt;
        // Four bytes per colour, with 0 meaning the full table. A 4-bit file with a 40-byte header
        // and 0 colours used needs 64 bytes, so its pixels start at 14 + 40 + 64 = 118 or later.
        tables += 4 * (coloursUsed ? coloursUsed : maxColours);
    }
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    // Pixels may not overlap the headers or tables, and the last row must end inside the file.
    // DecodeBmp depends on this when it indexes rows without further checks.
    if (pixelOffset < kBmpFileHeader + infoSize + tables || pixelOffset + stride * rows > fileSize)
        return std::nullopt;
    return SImageInfo{static_cast<std::int32_t>(width), static_cast<std::int32_t>(rows), static_cast<std::uint16_t>(bits)};
}

std::optional<SIconFileInfo> ReadIconInfo(std::span<const unsigned char> head, std::uint64_t fileSize)
{
    const CReader in(head);
    if (fileSize < head.size() || !in.Has(0, 6) || in.U16(0) != 0)
        return std::nullopt;
    const std::uint32_t type = in.U16(2);
    const std::uint32_t count = in.U16(4);
    if ((type != 1 && type != 2) || count == 0 || !in.Has(6, 16ull * count))
        return std::nullopt;
    SIconFileInfo icon;
    icon.cursor = type == 2;
    const std::uint64_t directoryEnd = 6 + 16ull * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 16 * i;
        const std::uint32_t size = in.U32(at + 8);
        const std::uint32_t offset = in.U32(at + 12);
        // Widened before adding, since two 32-bit values could wrap to a small sum and pass.
        if (size == 0 || offset < directoryEnd || std::uint64_t(offset) + size > fileSize)
            return std::nullopt;
        SImageInfo entry;
        // The side is stored in one byte, where 0 stands for 256.
        entry.width = in.U8(at) ? in.U8(at) : 256;
        entry.height = in.U8(at + 1) ? in.U8(at + 1) : 256;
        // A cursor keeps its hot spot where an icon keeps its depth.
        const std::uint32_t bits = icon.cursor ? 0 : in.U16(at + 6);
        // An unstated depth counts as 32, so every cursor entry has the same depth and
        // BestIconEntry tells them apart by size alone.
        entry.bitsPixel = static_cast<std::uint16_t>(bits ? bits : 32);
        icon.entries.push_back(entry);
    }
    return icon;
}

SImageInfo BestIconEntry(const SIconFileInfo &icon, std::int32_t width, std::int32_t height)
{
    auto exact = [&](const SImageInfo &entry) { return entry.width == width && entry.height == height; };
    // Orders by exact size, then area, then depth. Among 16x16, 32x32 at 4 and at 32 bits, and
    // 48x48, a request for 32x32 gets the 32-bit one, and a request for 20x20 gets 48x48.
    auto better = [&](const SImageInfo &a, const SImageInfo &b) {
        if (exact(a) != exact(b))
            return exact(b);
        if (a.width * a.height != b.width * b.height)
            return a.width * a.height < b.width * b.height;
        return a.bitsPixel < b.bitsPixel;
    };
    // The list must not be empty, which ReadIconInfo ensures by refusing a count of 0. Among
    // equals the first entry wins.
    return *std::max_element(icon.entries.begin(), icon.entries.end(), better);
}
