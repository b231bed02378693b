#pragma once
// The clipboard: one per process, shared by every thread. A thread opens it (one opener at a
// time), changes it and closes it; reading the formats needs it open too, counting and asking
// for one format does not. What SetClipboardData gets belongs to the clipboard from then on: a
// bitmap (CF_BITMAP) or a global memory block for any other format, freed when the clipboard is
// emptied or the format is set again. Registered formats share their ids and names with
// registered window messages, as on Windows.

#include "platform/sync/Waitable.h"
#include "platform/ui/Messages.h"
#include "platform/win/GlobalMemory.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;

constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// FALSE (ERROR_ACCESS_DENIED) while another thread or window holds it open; TRUE again for the
// thread and window that hold it. `owner` may be null.
BOOL OpenClipboard(HWND owner);
// FALSE (ERROR_CLIPBOARD_NOT_OPEN) when the calling thread does not hold it open.
BOOL CloseClipboard();
// Frees everything it holds. Needs it open.
BOOL EmptyClipboard();
// `data` on success, null on failure: not open (ERROR_CLIPBOARD_NOT_OPEN), format 0, a null
// handle, or a handle of the wrong kind (ERROR_INVALID_HANDLE) — the caller keeps it then.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's own handle (do not free it); null when not open or the format is not there.
HANDLE GetClipboardData(UINT format);
// The format set after `format` (the first for 0), in the order they were set; 0 at the end
// (ERROR_SUCCESS) or when not open (ERROR_CLIPBOARD_NOT_OPEN).
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
BOOL IsClipboardFormatAvailable(UINT format);
// The same id for the same name, whatever its letter case; 0 for a null or empty name.
UINT RegisterClipboardFormat(LPCSTR name);
// Copies at most `maxCount` - 1 characters of a registered format's name and a NUL; returns the
// characters copied, 0 for a format that is not registered or a buffer of no room.
int GetClipboardFormatName(UINT format, LPSTR buffer, int maxCount);

namespace platform {

// Test seam: while on, the clipboard acts as held open by another program and OpenClipboard
// fails as it then does.
void HoldClipboardElsewhere(bool held);

} // namespace platform
