#pragma once
// The callbacks through which the Firefox library hands its events to the extension's windows.
// The extension gives each window a function of its own, so the library's position in its list
// of callbacks is all that tells one window from another: a callback here is one of 16 distinct
// C functions, one per window, and each passes its window's number on to the host.

#include "platform/win/Bstr.h"

extern "C" {
// The event's name lives only during the call; the data is handed over: the callback owns it and
// frees it with SysFreeString.
using ToolbarEventCallback = void (*)(const OLECHAR *eventName, BSTR eventData);
}

namespace firefox_host {

constexpr int kMaxWindows = 16;

// Where the callbacks deliver; one host per process.
class IToolbarEventSink {
public:
    // `data` is the sink's to free.
    virtual void OnToolbarEvent(int window, const OLECHAR *eventName, BSTR eventData) = 0;

protected:
    ~IToolbarEventSink() = default;
};

// The callback of window 1 to kMaxWindows; null for any other number.
ToolbarEventCallback WindowCallback(int window);
// Null stops the delivery: a callback then only frees the data.
void SetToolbarEventSink(IToolbarEventSink *sink);

} // namespace firefox_host
