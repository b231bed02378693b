/*
 * Keeps the process-wide maps from handles to window records and from class names to procedures,
 * behind one mutex. Lookups hand out shared pointers or copied lists of handles, so callers go on
 * using them after the lock is released and take Lock() again to touch a record's fields. The
 * mutex is not recursive: code that holds it must not call a method that locks.
 * CallWindowProcedure and DestroyThreadWindows build on these lookups.
 */
#include "platform/ui/WindowTable.h"

#include "platform/ui/ThreadMessageQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

struct CWindowTable::SState {
    std::unordered_map<HWND, std::shared_ptr<SWindowRecord>> windows;
    std::unordered_map<std::string, WNDPROC> classes; // by lower-case name
    // Add steps this before using it, so the first handle is 0x10002.
    std::uintptr_t nextHandle = 0x10000;
    LONGLONG zOrder = 0;
};

namespace {

std::string ClassKey(const std::string &name)
{
    std::string key = name;
    // The lambda takes unsigned char because std::tolower is undefined for negative values.
    // "QxWnd" and "QXWND" share the key "qxwnd".
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}

} // namespace

CWindowTable::CWindowTable() : m_state(std::make_unique<SState>()) {}

CWindowTable &CWindowTable::Instance()
{
    static auto *table = new CWindowTable; // never destroyed: threads may end during exit
    return *table;
}

HWND CWindowTable::Add(std::shared_ptr<SWindowRecord> record)
{
    std::lock_guard lock(m_lock);
    m_state->nextHandle += 2; // even numbers, never reused
    record->hwnd = reinterpret_cast<HWND>(m_state->nextHandle);
    m_state->windows[record->hwnd] = record;
    return record->hwnd;
}

void CWindowTable::Remove(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    // This drops only the table's reference; a caller that still holds the record from Find can go
    // on reading it.
    m_state->windows.erase(hwnd);
}

std::shared_ptr<SWindowRecord> CWindowTable::Find(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    auto it = m_state->windows.find(hwnd);
    return it == m_state->windows.end() ? nullptr : it->second;
}

std::vector<HWND> CWindowTable::Children(HWND parent)
{
    std::lock_guard lock(m_lock);
    std::vector<HWND> children;
    for (const auto &[hwnd, record] : m_state->windows)
        if (record->parent == parent)
            children.push_back(hwnd);
    // The map has no useful order, but Add hands out rising handles, so sorting by number restores
    // the order of creation.
    std::sort(children.begin(), children.end(), [](HWND a, HWND b) { // creation order
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    });
    return children;
}

std::vector<HWND> CWindowTable::ChildrenInZOrder(HWND parent)
{
    std::vector<std::pair<LONGLONG, HWND>> ordered;
    {
        std::lock_guard lock(m_lock);
        // A null parent selects the records without a parent. The z-order values are copied under
        // the lock, so the sort can run outside it.
        for (const auto &[hwnd, record] : m_state->windows)
            if (record->parent == parent)
                ordered.emplace_back(record->zOrder, hwnd);
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<HWND> children;
    for (const auto &entry : ordered)
        children.push_back(entry.second);
    return children;
}

LONGLONG CWindowTable::NextZOrder()
{
    std::lock_guard lock(m_lock);
    return ++m_state->zOrder;
}

std::vector<HWND> CWindowTable::WindowsOfThread(DWORD threadId)
{
    std::lock_guard lock(m_lock);
    std::vector<HWND> windows;
    for (const auto &[hwnd, record] : m_state->windows)
        if (record->threadId == threadId)
            windows.push_back(hwnd);
    return windows;
}

HWND CWindowTable::FirstNeedingPaint(const std::vector<HWND> &windows)
{
    std::lock_guard lock(m_lock);
    for (HWND hwnd : windows) {
        auto it = m_state->windows.find(hwnd);
        // The lock is already held here, so this must be IsShownLocked; IsShown would lock the
        // mutex a second time.
        if (it != m_state->windows.end() && it->second->invalid && it->second->redraw && IsShownLocked(hwnd))
            return hwnd;
    }
    return nullptr;
}

bool CWindowTable::IsShown(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    return IsShownLocked(hwnd);
}

bool CWindowTable::IsShownLocked(HWND hwnd) const
{
    // Climbs from the window through its parents; one that is hidden or no longer in the table
    // makes the whole answer false.
    for (HWND window = hwnd; window;) {
        auto it = m_state->windows.find(window);
        if (it == m_state->windows.end() || !(it->second->style & WS_VISIBLE))
            return false;
        window = it->second->parent;
    }
    return true;
}

bool CWindowTable::RegisterClassProc(const std::string &name, WNDPROC proc)
{
    std::lock_guard lock(m_lock);
    // emplace does not replace: a second registration of a name, in whatever case, returns false
    // and keeps the first procedure.
    return m_state->classes.emplace(ClassKey(name), proc).second;
}

bool CWindowTable::UnregisterClassProc(const std::string &name)
{
    std::lock_guard lock(m_lock);
    return m_state->classes.erase(ClassKey(name)) > 0;
}

WNDPROC CWindowTable::ClassProc(const std::string &name)
{
    std::lock_guard lock(m_lock);
    auto it = m_state->classes.find(ClassKey(name));
    return it == m_state->classes.end() ? nullptr : it->second;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto &table = CWindowTable::Instance();
    auto record = table.Find(hwnd);
    if (!record)
        return 0;
    WNDPROC proc;
    {
        // The procedure is copied under the lock and called after its release, since it may use
        // the table itself. The local record stays valid even if the procedure destroys the
        // window.
        std::lock_guard lock(table.Lock());
        proc = record->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

void DestroyThreadWindows(DWORD threadId)
{
    auto &table = CWindowTable::Instance();
    // WindowsOfThread returns a copy, so removing entries during the loop is fine. The queue is
    // told while the record can still be found, and NotifyWindowGone runs once the handle is
    // already stale.
    for (HWND hwnd : table.WindowsOfThread(threadId)) {
        if (auto record = table.Find(hwnd))
            record->queue->ForgetWindow(hwnd);
        table.Remove(hwnd);
        NotifyWindowGone(hwnd);
    }
}
