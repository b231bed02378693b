#pragma once
// The callbacks through which the Firefox library hands named events to the extension's windows:
// the list in order of registration (position n - 1 is the window with toolbar id n) and the
// counts that the windows' Disconnect calls take down. An event goes to every window, or to one
// window alone (the page its request produced). One list per library, on the extension's thread.
//
// A window registers its callback (normally once) and calls Initialize, and its Disconnect lowers
// both the count of callbacks and the count of windows: the object goes with the Disconnect after
// which neither is above zero, so a callback registered twice takes a second Disconnect, and a
// window that registered none still lets the object go when it is the last.

#include "platform/win/Bstr.h"

#include <vector>

extern "C" {
// The name lives only during the call; the data is handed over: the callback frees it with
// SysFreeString.
using ToolbarEventCallback = void (*)(const OLECHAR *eventName, BSTR eventData);
}

class CToolbarEventCallbacks {
public:
    // A null callback is ignored; the same one twice is called twice and counts twice.
    void Add(ToolbarEventCallback callback);
    // One window gone: the callback count after lowering it. The list is cleared separately.
    int Release() { return --m_count; }
    // A window's Initialize that found or made the object, and its Disconnect: the window count
    // after lowering it.
    void AddWindow() { ++m_windows; }
    int ReleaseWindow() { return --m_windows; }
    // The list and both counts start again.
    void Clear()
    {
        m_callbacks.clear();
        m_count = 0;
        m_windows = 0;
    }
    int Count() const { return m_count; }
    std::size_t Size() const { return m_callbacks.size(); }

    // Delivers `data` (which this call owns): for a toolbar id above 0 to that toolbar's callback
    // alone, else to each callback with a copy of its own. An event nobody can receive (no
    // callback, or a toolbar beyond the list) is dropped and freed.
    void Fire(const OLECHAR *eventName, BSTR data, int toolbarId = 0);

private:
    std::vector<ToolbarEventCallback> m_callbacks;
    int m_count = 0;
    int m_windows = 0;
};

// The library's one list.
CToolbarEventCallbacks &ToolbarEventCallbacks();

// The event handlers' way out: ToolbarEventCallbacks().Fire.
void FireToolbarEvent(const OLECHAR *eventName, BSTR data, int toolbarId = 0);
