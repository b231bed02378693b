#pragma once
// The callbacks through which the Firefox library hands named events to the extension's windows:
// the list in order of registration (position n - 1 is the window with toolbar id n), the count
// that the windows' Disconnect calls take down, and the toolbar whose page request came last,
// which alone receives the page it asked for. One list per library, on the extension's thread.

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
    // One window gone: the count after lowering it. The list is cleared separately.
    int Release() { return --m_count; }
    void Clear() { m_callbacks.clear(); }
    int Count() const { return m_count; }
    std::size_t Size() const { return m_callbacks.size(); }
    void SetShowHtmlToolbar(int toolbarId) { m_showHtmlToolbar = toolbarId; }
    int ShowHtmlToolbar() const { return m_showHtmlToolbar; }

    // Delivers `data` (which this call owns): the page event only to the toolbar that asked for
    // it when one did, every other event to each callback with a copy of its own. An event nobody
    // can receive (no callback, or a page for a toolbar beyond the list) is dropped and freed.
    void Fire(const OLECHAR *eventName, BSTR data);

private:
    std::vector<ToolbarEventCallback> m_callbacks;
    int m_count = 0;
    int m_showHtmlToolbar = 0;
};

// The library's one list.
CToolbarEventCallbacks &ToolbarEventCallbacks();

// The event handlers' way out: ToolbarEventCallbacks().Fire.
void FireToolbarEvent(const OLECHAR *eventName, BSTR data);
