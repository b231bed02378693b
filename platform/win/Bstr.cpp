/*
 * Allocates, measures, converts and frees length-prefixed UTF-16 strings. Each block holds a
 * 32-bit byte count, the units and a zero unit, and callers get a pointer to the units, just past
 * the count. The length functions and the free step back from that pointer to the count, so it
 * must be the exact one handed out. The conversions end in the same allocator, while placed
 * strings use the same layout in the caller's storage.
 */
#include "platform/win/Bstr.h"

#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using Prefix = std::uint32_t;

Prefix *PrefixOf(BSTR text) { return reinterpret_cast<Prefix *>(text) - 1; }

} // namespace

BSTR SysAllocStringLen(const OLECHAR *text, UINT length)
{
    const std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
    // Keeps prefix, text and terminator together within 32 bits: at most 2147483644 units, which
    // is 4294967288 bytes.
    if (bytes > std::numeric_limits<Prefix>::max() - sizeof(Prefix) - sizeof(OLECHAR))
        return nullptr;
    auto *block = static_cast<Prefix *>(std::calloc(1, sizeof(Prefix) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    *block = static_cast<Prefix>(bytes);
    auto *result = reinterpret_cast<BSTR>(block + 1);
    if (text)
        std::memcpy(result, text, bytes);
    return result; // calloc left the terminator (and a null text's units) zero
}

BSTR SysAllocString(const OLECHAR *text)
{
    // Null stays null, whereas an empty text yields an allocated BSTR of length 0 that must be
    // freed.
    if (!text)
        return nullptr;
    const std::size_t length = std::char_traits<OLECHAR>::length(text);
    if (length > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

std::size_t BstrRoom(UINT length)
{
    static_assert(alignof(Prefix) == BstrRoomAlignment);
    const std::size_t bytes = sizeof(Prefix) + std::size_t(length) * sizeof(OLECHAR) + sizeof(OLECHAR);
    // Rounds up so that the next BSTR in the block starts aligned: 4 units take 4 + 8 + 2 = 14
    // bytes, which becomes 16.
    return (bytes + BstrRoomAlignment - 1) / BstrRoomAlignment * BstrRoomAlignment;
}

BSTR PlaceBstr(void *room, UINT length)
{
    // Clearing comes first, as it covers the prefix too and would wipe a length already stored.
    std::memset(room, 0, BstrRoom(length));
    auto *block = static_cast<Prefix *>(room);
    *block = static_cast<Prefix>(std::size_t(length) * sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(block + 1);
}

void SysFreeString(BSTR text)
{
    // The allocation begins at the prefix, so that address, not the text's, goes to free.
    if (text)
        std::free(PrefixOf(text));
}

UINT SysStringByteLen(BSTR text) { return text ? *PrefixOf(text) : 0; }

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

std::u16string_view BstrView(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : u""; }

std::string BstrToUtf8(BSTR text) { return Utf16ToUtf8(BstrView(text)); }

BSTR Utf16ToBstr(std::u16string_view text)
{
    if (text.size() > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR Utf8ToBstr(std::string_view text)
{
    // ASCII (numbers, entry ids, most names) has one unit per byte: no wide copy first.
    if (text.size() > std::numeric_limits<UINT>::max() ||
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return Utf16ToBstr(Utf8ToUtf16(text));
    // A null source gives zeroed units with the length already set; the bytes are then widened in
    // place.
    BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    if (wide)
        std::copy(text.begin(), text.end(), wide);
    return wide;
}
