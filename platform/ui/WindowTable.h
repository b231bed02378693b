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
    HWND parent = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    RECT rect;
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
    std::vector<HWND> WindowsOfThread(DWORD threadId);

    bool RegisterClassProc(const std::string &name, WNDPROC proc);
    bool UnregisterClassProc(const std::string &name);
    WNDPROC ClassProc(const std::string &name);

private:
    struct SState;
    CWindowTable();
    std::mutex m_lock;
    std::unique_ptr<SState> m_state;
};

// Calls the window's procedure on the calling thread; 0 when there is no such window.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The thread is ending: its windows go without further messages.
void DestroyThreadWindows(DWORD threadId);
