/*
 * Gives the version calls one fixed answer: the arguments that name a file or record are ignored,
 * out values are reset, and the two file calls set the last error.
 */
#include "platform/win/FileVersion.h"

namespace {

constexpr DWORD kNoVersionRecord = 1813; // ERROR_RESOURCE_TYPE_NOT_FOUND

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR, DWORD *handle)
{
    if (handle)
        *handle = 0;
    SetLastError(kNoVersionRecord);
    return 0;
}

BOOL GetFileVersionInfoA(LPCSTR, DWORD, DWORD, void *)
{
    SetLastError(kNoVersionRecord);
    return FALSE;
}

BOOL VerQueryValueA(const void *, LPCSTR, void **value, UINT *length)
{
    if (value)
        *value = nullptr;
    if (length)
        *length = 0;
    return FALSE;
}
