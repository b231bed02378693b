/*
 * Answers queries about a window by its handle, whichever thread owns it. Each entry point first
 * turns the handle into a shared record, which also sets the error code for a stale handle, and
 * the record then keeps the owner's queue alive for the call. Record fields that can change are
 * copied under the table's lock; callbacks and messages run without it.
 */
#include "platform/ui/WindowQueries.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/ThreadMessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTable.h"

#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::shared_ptr<SWindowRecord> RecordOf(HWND hwnd)
{
    auto record = CWindowTable::Instance().Find(hwnd);
    if (!record)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}

template <class Char> int CopyBounded(const std::basic_string<Char> &text, Char *buffer, int maxCount)
{
    // Without this test a maxCount of 0 would turn the bound below into a huge unsigned number.
    if (!buffer || maxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // One place is kept for the terminator: "QxWnd" with maxCount 5 copies "QxWn" and returns 4.
    const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, text.data(), copied * sizeof(Char));
    buffer[copied] = Char();
    return static_cast<int>(copied);
}

bool ClassNameOf(HWND hwnd, std::string &name)
{
    auto record = RecordOf(hwnd);
    if (!record)
        return false;
    // Find has already released this lock, which is not recursive, so it can be taken again here
    // to copy the name.
    std::lock_guard lock(CWindowTable::Instance().Lock());
    name = record->className;
    return true;
}

void AddDescendants(HWND parent, std::vector<HWND> &windows)
{
    // The loop runs over a copied list with no lock held, so the recursive call can lock the table
    // again.
    for (HWND child : CWindowTable::Instance().ChildrenInZOrder(parent)) {
        windows.push_back(child);
        AddDescendants(child, windows);
    }
}

} // namespace

int GetClassNameA(HWND hwnd, LPSTR className, int maxCount)
{
    std::string name;
    return ClassNameOf(hwnd, name) ? CopyBounded(name, className, maxCount) : 0;
}

int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount)
{
    std::string name;
    // The name is converted before it is cut, so maxCount counts UTF-16 units and not UTF-8 bytes.
    return ClassNameOf(hwnd, name) ? CopyBounded(Utf8ToUtf16(name), className, maxCount) : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc || !RecordOf(parent))
        return FALSE;
    std::vector<HWND> descendants;
    AddDescendants(parent, descendants);
    // The list is complete before the first callback, so proc may create or destroy windows;
    // IsWindow is asked again just before each call.
    for (HWND child : descendants)
        if (IsWindow(child) && !proc(child, lParam))
            return FALSE;
    return TRUE;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result)
{
    auto record = RecordOf(hwnd);
    if (!record)
        return 0;
    const auto &queue = record->queue;
    LRESULT answer = 0;
    // On the caller's own thread neither the time limit nor the flags apply.
    if (queue->ThreadId() == GetCurrentThreadId()) {
        answer = CallWindowProcedure(hwnd, message, wParam, lParam);
    } else {
        if ((flags & SMTO_ABORTIFHUNG) && queue->IsHung()) {
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
        switch (queue->SendWithTimeout(hwnd, message, wParam, lParam, timeout, answer)) {
        case CThreadMessageQueue::ESendOutcome::Handled:
            break;
        case CThreadMessageQueue::ESendOutcome::TimedOut:
            SetLastError(ERROR_TIMEOUT);
            return 0;
        case CThreadMessageQueue::ESendOutcome::OwnerEnded:
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    // The failure paths above leave *result untouched. The return value is 1 even when the
    // procedure answered 0, so the two must be read separately.
    if (result)
        *result = static_cast<DWORD_PTR>(answer);
    return 1;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result)
{
    return SendMessageTimeoutA(hwnd, message, wParam, lParam, flags, timeout, result);
}

BOOL IsHungAppWindow(HWND hwnd)
{
    auto record = RecordOf(hwnd);
    return record && record->queue->IsHung() ? TRUE : FALSE;
}
