// Fuzzes the BMP and ICO/CUR readers: the input is the whole file, read both ways; the readers
// must refuse what they cannot vouch for without reading outside the bytes they were given.

#include "platform/image/ImageFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    if (const auto bitmap = ReadBmpInfo(bytes, size)) {
        if (bitmap->width <= 0 || bitmap->height <= 0 || bitmap->width > kMaxImageSide || bitmap->height > kMaxImageSide)
            std::abort();
    }
    if (const auto icon = ReadIconInfo(bytes, size)) {
        if (icon->entries.empty())
            std::abort();
        BestIconEntry(*icon, 32, 32);
    }
    return 0;
}
