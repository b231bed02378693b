/*
 * Keeps one process-wide window handle in a function-local atomic, constructed before its first
 * use.
 */
#include "platform/ui/MainWindow.h"

#include <atomic>

namespace {

std::atomic<HWND> &MainWindow()
{
    static std::atomic<HWND> window{nullptr};
    return window;
}

} // namespace

void SetMainWindowHandle(HWND hwnd) { MainWindow().store(hwnd); }

HWND GetMainWindowHandle() { return MainWindow().load(); }
