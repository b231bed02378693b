#pragma once
// Global memory: blocks that one module allocates and another uses or frees (a stream over an
// image's bytes, a picture handed between libraries). A fixed block's handle is its address; a
// movable block's handle is a number that GlobalLock turns into the address. Handles are checked:
// an unknown or freed one is refused (ERROR_INVALID_HANDLE), never followed.

#include "platform/win/Types.h"

#include <cstddef>

using HGLOBAL = void *;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
// Memory handed to another program (the clipboard); every block here can be, so it changes nothing.
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// The block is always zeroed. Null (ERROR_NOT_ENOUGH_MEMORY) when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Resizes a block that is not locked (new bytes zeroed); the handle stays for a movable block,
// a fixed one gets a new handle. Null when it fails (the block is kept).
HGLOBAL GlobalReAlloc(HGLOBAL memory, std::size_t bytes, UINT flags);
// The block's address; a movable block counts its locks.
void *GlobalLock(HGLOBAL memory);
// FALSE once the last lock is released (last error ERROR_SUCCESS), TRUE while locks remain.
BOOL GlobalUnlock(HGLOBAL memory);
// 0 for an unknown handle (last error ERROR_INVALID_HANDLE), such as a bitmap's.
std::size_t GlobalSize(HGLOBAL memory);
// Null when freed; the handle itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL memory);
