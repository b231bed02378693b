/*
 * Turns PNG and BMP bytes into SPixels with four bytes per pixel in B, G, R, A order and the top
 * row first, and writes such pixels back as a BMP. DecodeImage chooses the decoder from the first
 * two bytes. The PNG path feeds libpng from memory, and libpng's errors jump back into ReadPng, so
 * DecodePng owns whatever must be released. The BMP path lets ReadBmpInfo check headers and sizes
 * first, because the field readers used after it check nothing. Both paths test FitsPixels before
 * they allocate.
 */
#include "platform/image/ImageCodec.h"

#include "platform/image/ImageFormat.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>

namespace {

// The read position in a PNG held in memory. `next` never passes bytes.size(), so the subtraction
// in ReadPngBytes cannot wrap.
struct SPngSource {
    std::span<const unsigned char> bytes;
    std::size_t next = 0;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto *source = static_cast<SPngSource *>(png_get_io_ptr(png));
    // Comparing with what is left avoids a sum that could overflow. png_error does not return, so
    // the copy below runs only when enough bytes remain.
    if (source->bytes.size() - source->next < count)
        png_error(png, "truncated");
    std::memcpy(out, source->bytes.data() + source->next, count);
    source->next += count;
}

// Given to libpng in place of its default handler, which prints warnings to stderr.
void IgnoreWarning(png_structp, png_const_charp) {}

bool FitsPixels(std::uint64_t width, std::uint64_t height)
{
    // Both sides are limited before the product is taken, so it is at most 16384 * 16384 and fits
    // easily in 64 bits.
    return width > 0 && height > 0 && width <= std::uint64_t(kMaxImageSide) && height <= std::uint64_t(kMaxImageSide) &&
           width * height <= std::uint64_t(kMaxBitmapPixels);
}

// libpng reports errors by longjmp to here: nothing with a destructor lives in this frame, and
// what it fills belongs to the caller. Asks libpng for 8-bit B, G, R, A rows whatever the file
// holds.
bool ReadPng(png_structp png, png_infop info, SPngSource *source, SPixels *image, std::vector<png_bytep> *rows)
{
    // setjmp gives 0 on the direct call and non-zero when libpng jumps back after an error in a
    // later step. DecodePng then frees the libpng structures and drops the half-filled image.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, &ReadPngBytes);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Tested before the resize below, so that a small file claiming huge sides cannot cause a huge
    // allocation.
    if (!FitsPixels(width, height))
        return false;
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Scales the values as well as widening them: the 4-bit grey 15 becomes 255.
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Adds an opaque fourth byte to rows that have no alpha of their own; rows that already carry
    // alpha keep it.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are width * 4 bytes apart, so a row of any other length would run
    // into its neighbour: a width of 10 must give exactly 40.
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        return false;
    image->width = static_cast<LONG>(width);
    image->height = static_cast<LONG>(height);
    image->bgra.resize(std::size_t(width) * height * 4);
    rows->resize(height);
    // The pointers are taken after bgra has its final size; a later resize could leave them
    // dangling.
    for (png_uint_32 y = 0; y < height; ++y)
        (*rows)[y] = image->bgra.data() + std::size_t(y) * width * 4;
    png_read_image(png, rows->data());
    // Reads on to the end of the PNG, so a file cut off after its pixels is refused too.
    png_read_end(png, nullptr);
    return true;
}

// Little-endian fields of a BMP whose headers ReadBmpInfo has checked.
std::uint32_t U16(std::span<const unsigned char> b, std::size_t at) { return b[at] | (std::uint32_t(b[at + 1]) << 8); }
std::uint32_t U32(std::span<const unsigned char> b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

// One channel of a bit-field mask: 8 contiguous bits (or none: the channel is absent).
struct SChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    // 0x00FF0000 shifted by 16 is 0xFF and passes; the 10-bit mask 0x3FF00000 shifted by 20 is
    // 0x3FF and fails. An absent channel passes, and Of gives 0 for it.
    bool Valid() const { return mask == 0 || (mask >> shift) == 0xFF; }
    std::uint8_t Of(std::uint32_t value) const { return static_cast<std::uint8_t>((value & mask) >> shift); }
};
// countr_zero(0) would be 32, and shifting a 32-bit value by 32 is undefined, so an empty mask
// gets shift 0.
SChannel Channel(std::uint32_t mask) { return SChannel{mask, mask ? std::countr_zero(mask) : 0}; }

} // namespace

std::optional<SPixels> DecodePng(std::span<const unsigned char> bytes)
{
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &IgnoreWarning);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    SPngSource source{bytes, 0};
    SPixels image;
    std::vector<png_bytep> rows;
    const bool ok = info && ReadPng(png, info, &source, &image, &rows);
    // Runs on success and failure alike, also when the info structure could not be created.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok)
        return std::nullopt;
    return image;
}

std::optional<SPixels> DecodeBmp(std::span<const unsigned char> bytes)
{
    const auto header = ReadBmpInfo(bytes, bytes.size());
    if (!header || !FitsPixels(header->width, header->height))
        return std::nullopt;
    const std::uint32_t infoSize = U32(bytes, kBmpFileHeader);
    // A negative height marks rows stored top first. The sign has to be read again here because
    // header->height is already positive.
    const bool topDown = static_cast<std::int32_t>(U32(bytes, kBmpFileHeader + 8)) < 0;
    const std::uint32_t bits = header->bitsPixel;
    const bool bitfields = U32(bytes, kBmpFileHeader + 16) == 3;
    const std::uint32_t pixelOffset = U32(bytes, 10);
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, which gives 12 bytes
    // rather than 9.
    const std::size_t stride = ((std::size_t(header->width) * bits + 31) / 32) * 4;

    SChannel red = Channel(0x00FF0000), green = Channel(0x0000FF00), blue = Channel(0x000000FF), alpha;
    if (bitfields) {
        const std::size_t masks = kBmpFileHeader + 40; // after a 40-byte header, inside the larger ones
        red = Channel(U32(bytes, masks));
        green = Channel(U32(bytes, masks + 4));
        blue = Channel(U32(bytes, masks + 8));
        // A 40-byte header is followed by three masks only, so a fourth field read there would not
        // be a mask.
        if (infoSize >= 108)
            alpha = Channel(U32(bytes, masks + 12));
        if (!red.Valid() || !green.Valid() || !blue.Valid() || !alpha.Valid())
            return std::nullopt;
    }
    const std::size_t palette = kBmpFileHeader + infoSize;
    const std::uint32_t used = U32(bytes, kBmpFileHeader + 32);
    // A count of 0 means the full table, for example 16 colours at 4 bits.
    const std::uint32_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;

    // The palette and 24-bit branches write three bytes per pixel, so their opaque alpha comes
    // from this fill.
    SPixels image(header->width, header->height, 0xFF000000u);
    bool anyAlpha = false;
    for (LONG y = 0; y < image.height; ++y) {
        const unsigned char *row = bytes.data() + pixelOffset + stride * std::size_t(topDown ? y : image.height - 1 - y);
        for (LONG x = 0; x < image.width; ++x) {
            std::uint8_t *out = image.At(x, y);
            if (bits <= 8) {
                const std::size_t bit = std::size_t(x) * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12,
                // so it is byte 1 shifted by 8 - 4 - 4 = 0, the low half.
                const std::uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past the stored colours would read beyond the palette, so that pixel
                // keeps its initial fill.
                if (index < colours)
                    std::memcpy(out, bytes.data() + palette + 4 * index, 3);
            } else if (bits == 24) {
                std::memcpy(out, row + 3 * x, 3);
            } else {
                const std::uint32_t value = U32(std::span(row, stride), 4 * std::size_t(x));
                out[0] = blue.Of(value);
                out[1] = green.Of(value);
                out[2] = red.Of(value);
                if (bitfields) {
                    out[3] = alpha.mask ? alpha.Of(value) : 0xFF;
                } else {
                    out[3] = row[4 * x + 3];
                    // Whether the fourth bytes are alpha is known only once the whole image has
                    // been read, so they are copied now and settled after the loop.
                    anyAlpha = anyAlpha || out[3] != 0;
                }
            }
        }
    }
    // A plain 32-bit file whose fourth bytes are all 0 keeps them unused: it is opaque.
    if (bits == 32 && !bitfields && !anyAlpha)
        for (std::size_t i = 3; i < image.bgra.size(); i += 4)
            image.bgra[i] = 0xFF;
    return image;
}

std::optional<SPixels> DecodeImage(std::span<const unsigned char> bytes)
{
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return DecodeBmp(bytes);
    return DecodePng(bytes);
}

std::vector<unsigned char> EncodeBmp(const SPixels &pixels)
{
    // A version 4 header with bit-field masks, so that the alpha is read back as alpha even when
    // every pixel is transparent.
    constexpr std::size_t kInfo = 108;
    const std::size_t imageBytes = pixels.bgra.size();
    // Starts zeroed, so header fields not set below, such as the number of colours used, are 0.
    std::vector<unsigned char> file(kBmpFileHeader + kInfo + imageBytes, 0);
    // Writes the low `size` bytes of the value, lowest first: the pixel offset 14 + 108 = 122
    // becomes 7A 00 00 00.
    auto put = [&file](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(10, kBmpFileHeader + kInfo, 4);
    put(kBmpFileHeader, kInfo, 4);
    put(kBmpFileHeader + 4, static_cast<std::uint32_t>(pixels.width), 4);
    // A positive height declares bottom-up rows, which the copy loop at the end must match.
    put(kBmpFileHeader + 8, static_cast<std::uint32_t>(pixels.height), 4);
    put(kBmpFileHeader + 12, 1, 2);
    put(kBmpFileHeader + 14, 32, 2);
    put(kBmpFileHeader + 16, 3, 4); // BI_BITFIELDS
    put(kBmpFileHeader + 20, static_cast<std::uint32_t>(imageBytes), 4);
    put(kBmpFileHeader + 24, 3780, 4); // 96 dpi
    put(kBmpFileHeader + 28, 3780, 4);
    put(kBmpFileHeader + 40, 0x00FF0000, 4);
    put(kBmpFileHeader + 44, 0x0000FF00, 4);
    put(kBmpFileHeader + 48, 0x000000FF, 4);
    put(kBmpFileHeader + 52, 0xFF000000, 4);
    put(kBmpFileHeader + 56, 0x73524742, 4); // "sRGB"
    // Four bytes per pixel is already a multiple of 4, so rows need no padding.
    const std::size_t stride = std::size_t(pixels.width) * 4;
    for (LONG y = 0; y < pixels.height; ++y)
        std::memcpy(file.data() + kBmpFileHeader + kInfo + stride * std::size_t(pixels.height - 1 - y), pixels.At(0, y),
                    stride);
    return file;
}
