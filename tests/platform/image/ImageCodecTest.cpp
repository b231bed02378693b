/*
 * Decodes PNG and BMP files from bytes in memory and compares size and single pixels with known
 * values. Each row is decoded afresh, so nothing carries over between cases. The damaged inputs
 * all derive from one good PNG, and a picture from EncodeBmp goes back through DecodeBmp to check
 * the round trip.
 */
#include "platform/image/ImageCodec.h"

#include "tests/platform/image/ImageTestData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened gives an empty vector, not an error, so a missing data file shows
// up as a failed decode in the caller.
std::vector<unsigned char> ReadData(const std::string &name)
{
    std::ifstream in(kData + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SPixelCase {
    const char *file;
    LONG width, height;
    LONG x, y;
    // Alpha, red, green, blue from the top byte down: 0x803C00C8 is alpha 0x80, red 0x3C, green 0,
    // blue 0xC8. Premultiplied, that blue would be about 0x64.
    std::uint32_t argb;
};

TEST(ImageCodecTest, EveryPngKindDecodesToStraightAlphaBgra)
{
    const SPixelCase cases[] = {
        {"png/rgba_4x3.png", 4, 3, 1, 0, 0x803C00C8u},                // half-transparent RGBA kept straight
        {"png/rgba_4x3.png", 4, 3, 3, 2, 0xFFB4A0C8u},
        {"png/grey1_9x2.png", 9, 2, 0, 0, 0xFF000000u},               // 1-bit grey widened
        {"png/grey1_9x2.png", 9, 2, 8, 1, 0xFFFFFFFFu},
        {"png/palette_trns_3x3.png", 3, 3, 0, 0, 0x00FF0000u},        // palette with tRNS alpha
        {"png/palette_trns_3x3.png", 3, 3, 1, 0, 0x8000FF00u},
        {"png/palette_trns_3x3.png", 3, 3, 2, 0, 0xFF0000FFu},        // past tRNS's entries: opaque
        {"png/rgb16_interlaced_10x9.png", 10, 9, 9, 8, 0xFFD2DAFFu},  // 16-bit, Adam7
        {"png/rgb16_interlaced_10x9.png", 10, 9, 3, 5, 0xFF4688FFu},
        {"png/grey_alpha_2x2.png", 2, 2, 1, 0, 0x64FFFFFFu},
        {"png/button_16x16.png", 16, 16, 0, 0, 0x00000000u},
        {"png/button_16x16.png", 16, 16, 5, 5, 0xFFF0780Au},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        const auto image = DecodeImage(ReadData(c.file));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->Argb(c.x, c.y), c.argb);
    }
}

TEST(ImageCodecTest, BrokenPngsFailWhole)
{
    const auto good = ReadData("png/rgba_4x3.png");
    // Keeps the first size bytes; size must not exceed the file's length.
    auto cut = [&](std::size_t size) { return std::vector<unsigned char>(good.begin(), good.begin() + size); };
    auto patched = [&](std::size_t at, unsigned char value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // The 8-byte signature and 8 bytes of chunk length and type come first, so width is at 16 to
    // 19, height at 20 to 23 and the header's checksum from 29. The end chunk takes 12 bytes.
    const std::pair<const char *, std::vector<unsigned char>> cases[] = {
        {"empty", {}},
        {"signature only", cut(8)},
        {"cut inside the pixel data", cut(good.size() / 2 + 10)},
        {"no end chunk", cut(good.size() - 12)},
        {"header checksum wrong", patched(29, good[29] ^ 0xFF)},
        {"width beyond the side limit", patched(17, 0x7F)}, // 0x7F.... wide
        {"zero height", [&] {
             auto bytes = good;
             bytes[20] = bytes[21] = bytes[22] = bytes[23] = 0;
             return bytes;
         }()},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(DecodePng(bytes));
        EXPECT_FALSE(DecodeImage(bytes));
    }
}

TEST(ImageCodecTest, BmpPixelsReadAndAWrittenBmpReadsBackWithItsAlpha)
{
    const auto bitmap = DecodeBmp(ReadData("five_by_three.bmp"));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 5);
    EXPECT_EQ(bitmap->height, 3);
    EXPECT_EQ(bitmap->Argb(0, 0) >> 24, 0xFFu); // 24 bits: opaque

    SPixels pixels(3, 2, 0x00000000u); // fully transparent, which a plain 32-bit file could not keep
    // The last pixel becomes 0x80000011, as bytes are stored blue, green, red, alpha.
    pixels.At(2, 1)[0] = 0x11;
    pixels.At(2, 1)[3] = 0x80;
    const auto file = EncodeBmp(pixels);
    const auto back = DecodeBmp(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bgra, pixels.bgra);
    // One missing byte must refuse the whole file, not give a partly filled picture.
    auto truncated = file;
    truncated.resize(file.size() - 1);
    EXPECT_FALSE(DecodeBmp(truncated));
}

} // namespace
