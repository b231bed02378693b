#include "firefox_proxy/ToolbarEventCallbacks.h"

#include "core/Logger.h"

#include "platform/win/TextConversion.h"

void CToolbarEventCallbacks::Add(ToolbarEventCallback callback)
{
    if (!callback)
        return;
    try {
        m_callbacks.push_back(callback);
        ++m_count;
    } catch (...) {
        // Out of memory: the window is not registered and will receive nothing.
    }
}

void CToolbarEventCallbacks::Fire(const OLECHAR *eventName, BSTR data, int toolbarId)
{
    BSTR held = data; // what this call still owns and frees at the end
    try {
        if (toolbarId > 0) {
            const auto position = static_cast<std::size_t>(toolbarId - 1);
            if (position < m_callbacks.size()) {
                // The one receiver owns the text itself.
                held = nullptr;
                m_callbacks[position](eventName, data);
                return;
            }
            // A toolbar id beyond the list (fewer callbacks than windows, or a stale id after the
            // release): nobody here is that window.
            LogErrorEntry(LOG_DEBUG, 0, "CQXTBProxyFFShim", "FireToolbarEvent",
                          Utf16ToUtf8(eventName ? eventName : u"") + " for toolbar " + std::to_string(toolbarId) +
                              " without its callback");
        } else {
            for (ToolbarEventCallback callback : m_callbacks)
                callback(eventName, data ? SysAllocStringLen(data, SysStringLen(data)) : nullptr);
        }
    } catch (...) {
        // A callback's exception stops the delivery; what is still held is freed once below.
    }
    SysFreeString(held);
}

CToolbarEventCallbacks &ToolbarEventCallbacks()
{
    static CToolbarEventCallbacks callbacks;
    return callbacks;
}

void FireToolbarEvent(const OLECHAR *eventName, BSTR data, int toolbarId)
{
    ToolbarEventCallbacks().Fire(eventName, data, toolbarId);
}
