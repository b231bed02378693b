#pragma once
// Environment strings: ExpandEnvironmentStrings replaces each %NAME% of `source` by the value of
// the environment variable NAME; a name that is not set, and a lone "%", stay as written. It
// returns the length the expanded text needs, its terminating zero included (in bytes for the
// narrow call, in UTF-16 units for the wide one), and writes the text only when `size` holds it
// all: a buffer that is too short gets nothing. 0 for a null `source`. A kernel32 function, so it
// has C linkage.

#include "platform/win/Types.h"

extern "C" {
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
}

inline DWORD ExpandEnvironmentStrings(LPCSTR source, LPSTR destination, DWORD size)
{
    return ExpandEnvironmentStringsA(source, destination, size);
}
