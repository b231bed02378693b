#include "firefox_proxy/ToolbarEventCallbacks.h"

#include "core/Logger.h"

#include <string_view>

namespace {

constexpr std::u16string_view kShowHtmlEvent = u"QX_Vst_Ent_Toolbar_FF-ShowHTML";

} // namespace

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

void CToolbarEventCallbacks::Fire(const OLECHAR *eventName, BSTR data)
{
    BSTR held = data; // what this call still owns and frees at the end
    try {
        const bool page = eventName && std::u16string_view(eventName) == kShowHtmlEvent;
        if (page && m_showHtmlToolbar > 0) {
            const auto position = static_cast<std::size_t>(m_showHtmlToolbar - 1);
            if (position < m_callbacks.size()) {
                // The one receiver owns the text itself.
                held = nullptr;
                m_callbacks[position](eventName, data);
                return;
            }
            // A toolbar id beyond the list (fewer callbacks than windows, or a stale id after the
            // release): nobody asked for this page here.
            LogErrorEntry(LOG_DEBUG, 0, "CQXTBProxyFFShim", "FireToolbarEvent",
                          "ShowHTML for toolbar " + std::to_string(m_showHtmlToolbar) + " without its callback");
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

void FireToolbarEvent(const OLECHAR *eventName, BSTR data) { ToolbarEventCallbacks().Fire(eventName, data); }
