#pragma once
// The version record of a file (a program's or library's version resource). No file on this
// system carries one: the size is 0 (ERROR_RESOURCE_TYPE_NOT_FOUND), reading it fails and a query
// finds nothing, so callers take their "no version" path.

#include "platform/win/Types.h"

// Bytes needed for the file's version record; 0 when it has none. `handle` (may be null) is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR path, DWORD *handle);
BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, void *data);
// The value at `subBlock` ("\\" for the fixed part) of a record read by GetFileVersionInfoA.
BOOL VerQueryValueA(const void *block, LPCSTR subBlock, void **value, UINT *length);

// The fixed part of a version record ("\\").
struct VS_FIXEDFILEINFO {
    DWORD dwSignature = 0;
    DWORD dwStrucVersion = 0;
    DWORD dwFileVersionMS = 0;
    DWORD dwFileVersionLS = 0;
    DWORD dwProductVersionMS = 0;
    DWORD dwProductVersionLS = 0;
    DWORD dwFileFlagsMask = 0;
    DWORD dwFileFlags = 0;
    DWORD dwFileOS = 0;
    DWORD dwFileType = 0;
    DWORD dwFileSubtype = 0;
    DWORD dwFileDateMS = 0;
    DWORD dwFileDateLS = 0;
};
