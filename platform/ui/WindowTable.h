#pragma once
// The process's windows: handle to record, class names to procedures. Handles are numbers that
// are never reused, so a stale handle is recognised as no window. Every property of a record is
// guarded by the table's lock; window procedures are always called without it.

#include "platform/ui/Messages.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CThreadMessageQueue;
struct SPaintRecord;

struct SWindowRecord {
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<CThreadMessageQueue> queue; // the owner thread's
    WNDPROC proc = nullptr;
    std::string className;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;   // of a child window (WS_CHILD)
    HWND owner = nullptr;    // of a top-level window
    std::shared_ptr<void> classData; // a control class's own state
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    RECT rect;               // the parent's client coordinates (the screen's for a top-level window)
    LONGLONG zOrder = 0;     // higher is nearer the top among siblings
    bool destroying = false;
    // Drawing state (Paint.h).
    HFONT font = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    bool redraw = true;      // WM_SETREDRAW
    bool invalid = false;    // needs WM_PAINT
    bool erase = false;      // needs WM_ERASEBKGND first
    RECT invalidRect;        // client coordinates
    std::shared_ptr<const SPaintRecord> lastPaint;
};

class CWindowTable {
public:
    static CWindowTable &Instance();

    std::mutex &Lock() { return m_lock; }

    HWND Add(std::shared_ptr<SWindowRecord> record);
    void Remove(HWND hwnd);
    // The record of a live window, or null.
    std::shared_ptr<SWindowRecord> Find(HWND hwnd);
    std::vector<HWND> Children(HWND parent);
    // The children from the top of the z-order down (tab order).
    std::vector<HWND> ChildrenInZOrder(HWND parent);
    // A z-order value above every window so far.
    LONGLONG NextZOrder();
    std::vector<HWND> WindowsOfThread(DWORD threadId);
    // The first of `windows` that is invalid, redrawn and shown with every ancestor (its loop owes
    // it WM_PAINT); null when none is. One pass under the lock: a loop asks on every message it
    // looks for, and a dialog keeps many hidden windows invalid.
    HWND FirstNeedingPaint(const std::vector<HWND> &windows);
    // The window and every ancestor are live and have WS_VISIBLE.
    bool IsShown(HWND hwnd);

    bool RegisterClassProc(const std::string &name, WNDPROC proc);
    bool UnregisterClassProc(const std::string &name);
    WNDPROC ClassProc(const std::string &name);

private:
    struct SState;
    CWindowTable();
    bool IsShownLocked(HWND hwnd) const;
    std::mutex m_lock;
    std::unique_ptr<SState> m_state;
};

// Calls the window's procedure on the calling thread; 0 when there is no such window.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The thread is ending: its windows go without further messages.
void DestroyThreadWindows(DWORD threadId);
