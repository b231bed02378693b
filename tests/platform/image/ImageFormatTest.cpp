/*
 * Builds BMP and icon files byte by byte and checks what the header readers accept, without
 * decoding a pixel. MakeBmp turns a shape into a file; refused cases either ask it for a shape
 * that is not allowed or damage a good file afterwards. Icon directories are made in a similar
 * way, with the file size passed apart from the bytes so that the two can disagree.
 */
#include "platform/image/ImageFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Cases fill this by position, so the tables below depend on the field order. The defaults give
// rows of 16 bytes, pixels at offset 54 and a file of 102 bytes.
struct SBmpShape {
    std::uint32_t infoSize = 40;
    std::int32_t width = 5;
    std::int32_t height = 3;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
};

// Writes the low size bytes of value in little-endian order, as both formats store them. The
// vector does not grow, so the caller must leave room. Put(bytes, 28, 24, 2) writes 0x18, 0x00.
void Put(std::vector<unsigned char> &bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A well-formed file of that shape (palette and masks where they belong, rows of zeros).
std::vector<unsigned char> MakeBmp(const SBmpShape &shape)
{
    // Widened before the sign is turned, because the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const std::uint64_t rows = shape.height < 0 ? -std::int64_t(shape.height) : shape.height;
    // Rows are padded to 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4
    // units, so 16 bytes.
    const std::uint64_t stride = ((std::uint64_t(std::max(shape.width, 0)) * shape.bits + 31) / 32) * 4;
    // Three 4-byte masks follow a 40-byte header; a longer header has room for them inside itself
    // and adds nothing here.
    std::uint64_t tables = (shape.compression == 3 && shape.infoSize == 40) ? 12 : 0;
    // Palette entries take 4 bytes, and zero colours used means the full set: 8 bits give 1024
    // bytes, 4 bits with 5 colours only 20.
    if (shape.bits <= 8)
        tables += 4ull * (shape.coloursUsed ? shape.coloursUsed : (1u << shape.bits));
    const std::uint64_t offset = 14 + shape.infoSize + tables;
    // The buffer stops at 1 MiB, while the fields written below still describe the full shape.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(offset + stride * rows, 1 << 20)));
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    Put(bytes, 10, static_cast<std::uint32_t>(offset), 4);
    // The info header starts at byte 14, so its fields lie 14 past their place in
    // BITMAPINFOHEADER: the bit count, at 14 there, is at 28.
    Put(bytes, 14, shape.infoSize, 4);
    Put(bytes, 18, static_cast<std::uint32_t>(shape.width), 4);
    Put(bytes, 22, static_cast<std::uint32_t>(shape.height), 4);
    Put(bytes, 26, 1, 2);
    Put(bytes, 28, shape.bits, 2);
    Put(bytes, 30, shape.compression, 4);
    Put(bytes, 46, shape.coloursUsed, 4);
    return bytes;
}

std::optional<SImageInfo> Read(const std::vector<unsigned char> &bytes)
{
    return ReadBmpInfo(bytes, bytes.size());
}

} // namespace

TEST(ImageFormatTest, WellFormedBitmapsGiveTheirSizeAndDepth)
{
    struct SCase {
        const char *what;
        SBmpShape shape;
    };
    const SCase cases[] = {
        {"24 bits, bottom-up", {40, 5, 3, 24, 0, 0}},
        {"top-down", {40, 5, -3, 24, 0, 0}},
        {"1 bit with its palette", {40, 9, 2, 1, 0, 0}},
        {"4 bits, fewer colours used", {40, 3, 3, 4, 0, 5}},
        {"8 bits", {40, 39, 13, 8, 0, 0}},
        {"32 bits with masks after a 40-byte header", {40, 2, 2, 32, 3, 0}},
        {"a 108-byte header", {108, 2, 2, 32, 3, 0}},
        {"a 124-byte header", {124, 2, 2, 24, 0, 0}},
        {"the largest side", {40, 16384, 1, 1, 0, 0}},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        const auto info = Read(MakeBmp(entry.shape));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, entry.shape.width);
        // A negative height only says that the top row comes first; the reader reports it without
        // the sign.
        EXPECT_EQ(info->height, std::abs(entry.shape.height));
        EXPECT_EQ(info->bitsPixel, entry.shape.bits);
    }
}

TEST(ImageFormatTest, MalformedBitmapsAreRefused)
{
    struct SCase {
        const char *what;
        std::vector<unsigned char> bytes;
    };
    // drop counts bytes taken off the end, so good.size() - 14 leaves just the 14-byte file
    // header.
    auto cut = [](std::vector<unsigned char> bytes, std::size_t drop) {
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    auto poke = [](std::vector<unsigned char> bytes, std::size_t at, std::uint32_t value, int size) {
        Put(bytes, at, value, size);
        return bytes;
    };
    const auto good = MakeBmp({});
    // An 8-bit palette ends at 54 + 1024 = 1078, so pixels at 60 would overlap it. 0xFFFFFFF0 plus
    // 48 bytes of pixels wraps to 32 in 32-bit arithmetic, which would seem to lie inside the
    // file.
    const SCase cases[] = {
        {"empty", {}},
        {"not BM", poke(good, 0, 'X', 1)},
        {"a pixel row cut short", cut(good, 1)},
        {"only the file header", cut(good, good.size() - 14)},
        {"a 12-byte header", poke(good, 14, 12, 4)},
        {"16 bits", MakeBmp({40, 2, 2, 16, 0, 0})},
        {"compressed", MakeBmp({40, 2, 2, 8, 1, 0})},
        {"masks on 24 bits", MakeBmp({40, 2, 2, 24, 3, 0})},
        {"zero width", MakeBmp({40, 0, 2, 24, 0, 0})},
        {"too wide", MakeBmp({40, 16385, 1, 1, 0, 0})},
        {"too high upside down", MakeBmp({40, 1, -16385, 1, 0, 0})},
        {"the most negative height", poke(good, 22, 0x80000000u, 4)},
        {"more colours than the depth holds", poke(MakeBmp({40, 2, 2, 1, 0, 0}), 46, 3, 4)},
        {"pixels before the palette ends", poke(MakeBmp({40, 2, 2, 8, 0, 0}), 10, 60, 4)},
        {"pixels far past the end", poke(good, 10, 0xFFFFFFF0u, 4)},
        {"two planes", poke(good, 26, 2, 2)},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_FALSE(Read(entry.bytes));
    }
}

TEST(ImageFormatTest, IconDirectoriesMustHoldAnEntryAndKeepEveryImageInsideTheFile)
{
    // Directory of two entries, 16x16 and 32x32 (0 x 0 meaning 256 for a third case).
    auto make = [](std::uint16_t type, std::vector<std::pair<int, int>> sizes) {
        // A 6-byte header, 16 bytes per entry, then 8 zero bytes per image: three entries give 78
        // bytes, with images at 54, 62 and 70.
        const std::size_t count = sizes.size();
        std::vector<unsigned char> bytes(6 + 16 * count + 8 * count);
        Put(bytes, 2, type, 2);
        Put(bytes, 4, static_cast<std::uint32_t>(count), 2);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = 6 + 16 * i;
            bytes[at] = static_cast<unsigned char>(sizes[i].first);
            bytes[at + 1] = static_cast<unsigned char>(sizes[i].second);
            Put(bytes, at + 6, 32, 2);
            Put(bytes, at + 8, 8, 4);
            Put(bytes, at + 12, static_cast<std::uint32_t>(6 + 16 * count + 8 * i), 4);
        }
        return bytes;
    };
    const auto icon = make(1, {{16, 16}, {32, 32}, {0, 0}});
    const auto info = ReadIconInfo(icon, icon.size());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->cursor);
    ASSERT_EQ(info->entries.size(), 3u);
    EXPECT_EQ(info->entries[2].width, 256);
    EXPECT_EQ(BestIconEntry(*info, 32, 32).width, 32);
    // No entry is 48 wide, and the larger 256 is taken although 32 is nearer.
    EXPECT_EQ(BestIconEntry(*info, 48, 48).width, 256);
    EXPECT_TRUE(ReadIconInfo(make(2, {{32, 32}}), 6 + 16 + 8)->cursor);

    struct SCase {
        const char *what;
        std::vector<unsigned char> bytes;
        std::uint64_t fileSize;
    };
    // Both damaged copies change the second entry, which starts at 6 + 16 = 22, and leave the
    // others valid.
    auto badOffset = icon;
    Put(badOffset, 6 + 16 + 12, 3, 4); // points into the directory
    auto pastEnd = icon;
    Put(pastEnd, 6 + 16 + 8, 1000, 4);
    // The directory cut at 30 bytes still claims three entries, which need 54. The last row gives
    // 77 as the size of a 78-byte file, so the third image runs one byte over.
    const SCase cases[] = {
        {"no entries", make(1, {}), 6},
        {"type 3", make(3, {{16, 16}}), 30},
        {"a directory cut short", std::vector<unsigned char>(icon.begin(), icon.begin() + 30), 30},
        {"an image past the end", pastEnd, pastEnd.size()},
        {"an image inside the directory", badOffset, badOffset.size()},
        {"a file shorter than its bytes", icon, icon.size() - 1},
    };
    for (const SCase &entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_FALSE(ReadIconInfo(entry.bytes, entry.fileSize));
    }
}
