/*
 * Keeps the process's one clipboard as a list of format and handle pairs in a single object that
 * each function reaches through TheClipboard and locks for its whole call. The opening thread's id
 * is the key: closing, emptying, setting, getting and enumerating first check it with
 * OpenedByCaller, while counting and availability skip that check. The usual order is open, empty,
 * set, close, and what was set stays after the close. Handles pass to the list only when a set
 * succeeds, and are freed on replacement or emptying.
 */
#include "platform/ui/Clipboard.h"

#include "platform/ui/GdiObjectTable.h"
#include "platform/ui/RegisteredMessages.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using HeldFormats = std::vector<std::pair<UINT, HANDLE>>;

struct SClipboard {
    std::mutex lock;
    DWORD openerThread = 0; // 0: closed
    HWND openerWindow = nullptr;
    bool heldElsewhere = false;
    HeldFormats formats; // in the order they were set
};

SClipboard &TheClipboard()
{
    // Allocated once and never deleted, so code that runs during static destruction can still use
    // it.
    static auto *clipboard = new SClipboard;
    return *clipboard;
}

// Where the clipboard holds the format; the end when it does not.
HeldFormats::iterator FindFormat(HeldFormats &formats, UINT format)
{
    return std::find_if(formats.begin(), formats.end(), [format](const auto &entry) { return entry.first == format; });
}

// Expects the caller to hold the lock already. The mutex is not recursive, so locking here again
// would hang.
bool OpenedByCaller(const SClipboard &clipboard)
{
    if (clipboard.openerThread == GetCurrentThreadId())
        return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

bool IsBitmap(HANDLE data)
{
    return CGdiObjectTable::Instance().Find(data, EGdiKind::Bitmap) != nullptr;
}

bool IsGlobalMemory(HANDLE data)
{
    // GlobalSize's return value is not enough, because 0 can also be the size of an empty block.
    // Clearing the last error first makes a leftover error from an earlier call harmless.
    SetLastError(ERROR_SUCCESS);
    GlobalSize(data);
    return GetLastError() == ERROR_SUCCESS;
}

// The clipboard owns what it holds: a bitmap is deleted, global memory freed.
void Free(UINT format, HANDLE data)
{
    if (format == CF_BITMAP)
        DeleteObject(data);
    else
        GlobalFree(data);
}

} // namespace

BOOL OpenClipboard(HWND owner)
{
    SClipboard &clipboard = TheClipboard();
    std::lock_guard lock(clipboard.lock);
    const DWORD thread = GetCurrentThreadId();
    const bool free = clipboard.openerThread == 0 && !clipboard.heldElsewhere;
    // The same thread may open again only with the same window. With another owner it is refused
    // like any other thread. Opens are not counted, so one close ends them all.
    const bool reopened = clipboard.openerThread == thread && clipboard.openerWindow == owner;
    if (!free && !reopened) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    clipboard.openerThread = thread;
    clipboard.openerWindow = owner;
    return TRUE;
}

BOOL CloseClipboard()
{
    SClipboard &clipboard = TheClipboard();
    std::lock_guard lock(clipboard.lock);
    if (!OpenedByCaller(clipboard))
        return FALSE;
    clipboard.openerThread = 0;
    clipboard.openerWindow = nullptr;
    return TRUE;
}

BOOL EmptyClipboard()
{
    SClipboard &clipboard = TheClipboard();
    std::lock_guard lock(clipboard.lock);
    if (!OpenedByCaller(clipboard))
        return FALSE;
    // Handles handed out earlier by GetClipboardData are dead after this loop.
    for (const auto &[format, data] : clipboard.formats)
        Free(format, data);
    clipboard.formats.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    SClipboard &clipboard = TheClipboard();
    std::lock_guard lock(clipboard.lock);
    if (!OpenedByCaller(clipboard))
        return nullptr;
    if (format == 0 || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The kind must match the format, because Free later picks DeleteObject or GlobalFree by the
    // format alone.
    if (format == CF_BITMAP ? !IsBitmap(data) : !IsGlobalMemory(data)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto held = FindFormat(clipboard.formats, format);
    if (held == clipboard.formats.end()) {
        clipboard.formats.emplace_back(format, data);
        return data;
    }
    // Setting the handle that is already held must not free it, or the list would keep a dead one.
    // A replaced format keeps its place in the enumeration order.
    if (held->second != data)
        Free(format, std::exchange(held->second, data));
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    SClipboard &clipboard = TheClipboard();
    std::lock_guard lock(clipboard.lock);
    if (!OpenedByCaller(clipboard))
        return nullptr;
    if (const auto held = FindFormat(clipboard.formats, format); held != clipboard.formats.end())
        return held->second;
    // Tells a format that is not there from a clipboard that is not open, since both return null.
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

UINT EnumClipboardFormats(UINT format)
{
    SClipboard &clipboard = TheClipboard();
    std::lock_guard lock(clipboard.lock);
    if (!OpenedByCaller(clipboard))
        return 0;
    SetLastError(ERROR_SUCCESS);
    auto next = clipboard.formats.begin();
    // With formats 13 and 1 set in that order, 0 gives 13, 13 gives 1 and 1 gives 0. A format that
    // is not held also gives 0.
    if (format != 0) {
        next = FindFormat(clipboard.formats, format);
        if (next != clipboard.formats.end())
            ++next;
    }
    return next == clipboard.formats.end() ? 0 : next->first;
}

int CountClipboardFormats()
{
    SClipboard &clipboard = TheClipboard();
    std::lock_guard lock(clipboard.lock);
    return static_cast<int>(clipboard.formats.size());
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    SClipboard &clipboard = TheClipboard();
    std::lock_guard lock(clipboard.lock);
    return FindFormat(clipboard.formats, format) != clipboard.formats.end();
}

UINT RegisterClipboardFormat(LPCSTR name)
{
    return RegisterWindowMessage(name);
}

int GetClipboardFormatName(UINT format, LPSTR buffer, int maxCount)
{
    std::string name;
    if (!buffer || maxCount <= 0 || !RegisteredMessageName(format, &name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Leaves one byte for the NUL: a name of 9 characters with maxCount 5 copies 4 and returns 4.
    const std::size_t copied = std::min(name.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, name.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

namespace platform {

void HoldClipboardElsewhere(bool held)
{
    SClipboard &clipboard = TheClipboard();
    std::lock_guard lock(clipboard.lock);
    // Only OpenClipboard reads this flag, so a thread that already has the clipboard open can go
    // on using and closing it.
    clipboard.heldElsewhere = held;
}

} // namespace platform
