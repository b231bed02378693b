#pragma once
// BSTR: the string of COM calls. A BSTR points at UTF-16 text that ends with a zero unit and is
// preceded by a 4-byte length in bytes (not counting the terminator), so its length is known
// even when the text holds zeros. A null BSTR counts as the empty string everywhere.

#include "platform/win/Types.h"

#include <string>
#include <string_view>

using BSTR = OLECHAR *;

// The allocation functions have C linkage: a host or a script finds them by name, and a BSTR made
// in one module may be freed in any other (they all share this library).
extern "C" {
// A copy of the zero-terminated `text`; nullptr for a null `text` or when memory runs out.
BSTR SysAllocString(const OLECHAR *text);
// A BSTR of `length` UTF-16 units copied from `text`, or zero-filled when `text` is null.
// nullptr when memory runs out or the byte length would not fit in 32 bits.
BSTR SysAllocStringLen(const OLECHAR *text, UINT length);
// Frees a BSTR made by the functions above; a null BSTR is ignored.
void SysFreeString(BSTR text);
// Length in UTF-16 units (0 for a null BSTR).
UINT SysStringLen(BSTR text);
// Length in bytes (0 for a null BSTR).
UINT SysStringByteLen(BSTR text);
}

// UTF-16 text of a BSTR (empty for a null BSTR), and conversions to and from UTF-8 (the narrow
// text of the system). The caller frees what the To... functions return.
std::u16string_view BstrView(BSTR text);
std::string BstrToUtf8(BSTR text);
BSTR Utf8ToBstr(std::string_view text);
BSTR Utf16ToBstr(std::u16string_view text);

// BSTRs laid out in storage of the caller's, several in one block, for texts that are only read
// and copied: such a BSTR is never passed to SysFreeString and lives as long as its storage.
// BstrRoom is what one of `length` units takes (a multiple of BstrRoomAlignment); PlaceBstr
// makes one at `room` (aligned so) with its units and terminator zero, to be filled by the caller.
constexpr std::size_t BstrRoomAlignment = 4;
std::size_t BstrRoom(UINT length);
BSTR PlaceBstr(void *room, UINT length);
