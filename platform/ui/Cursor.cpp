/*
 * Keeps the current cursor of each thread in one map keyed by thread id, guarded by a mutex
 * because GetThreadCursor may read another thread's entry.
 */
#include "platform/ui/Cursor.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/GdiObjectTable.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct SThreadCursors {
    std::mutex lock;
    std::map<DWORD, HCURSOR> cursors;
};

SThreadCursors &Cursors()
{
    // Deliberately never deleted, so threads still running during process exit can use the map and
    // its lock.
    static auto *cursors = new SThreadCursors;
    return *cursors;
}

} // namespace

HCURSOR SetCursor(HCURSOR cursor)
{
    std::lock_guard lock(Cursors().lock);
    // A thread's first call creates a null entry, so it returns null.
    return std::exchange(Cursors().cursors[GetCurrentThreadId()], cursor);
}

HCURSOR GetCursor() { return GetThreadCursor(GetCurrentThreadId()); }

HCURSOR GetThreadCursor(DWORD threadId)
{
    std::lock_guard lock(Cursors().lock);
    auto it = Cursors().cursors.find(threadId);
    return it == Cursors().cursors.end() ? nullptr : it->second;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    auto object = CGdiObjectTable::Instance().Find(cursor, EGdiKind::Cursor);
    if (!object)
        return FALSE;
    return object->stock || CGdiObjectTable::Instance().Remove(cursor, EGdiKind::Cursor) ? TRUE : FALSE;
}
