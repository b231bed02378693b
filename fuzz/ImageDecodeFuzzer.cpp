// Fuzzes the pixel decoders: the input is a whole PNG or BMP file. A decoded image must have the
// size its pixels say, and a BMP written from it must read back the same.

#include "platform/image/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    for (const auto &image : {DecodePng(bytes), DecodeBmp(bytes)}) {
        if (!image)
            continue;
        if (image->width <= 0 || image->height <= 0 ||
            image->bgra.size() != static_cast<std::size_t>(image->width) * image->height * 4)
            std::abort();
        const auto again = DecodeBmp(EncodeBmp(*image));
        if (!again || again->bgra != image->bgra)
            std::abort();
    }
    return 0;
}
