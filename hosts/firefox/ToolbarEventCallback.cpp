/*
 * Gives each of the 16 windows a plain function of its own, since the C callback carries no
 * context: WindowEvent has the window number compiled in and forwards to one shared atomic sink.
 */
#include "hosts/firefox/ToolbarEventCallback.h"

#include <array>
#include <atomic>
#include <utility>

namespace firefox_host {
namespace {

std::atomic<IToolbarEventSink *> g_sink{nullptr};

template <int Window> void WindowEvent(const OLECHAR *eventName, BSTR eventData)
{
    if (IToolbarEventSink *sink = g_sink.load())
        sink->OnToolbarEvent(Window, eventName, eventData);
    else
        SysFreeString(eventData);
}

template <int... Index> constexpr auto MakeCallbacks(std::integer_sequence<int, Index...>)
{
    // Index runs from 0 while windows count from 1, so WindowCallback(3) reads kCallbacks[2],
    // which is WindowEvent<3>.
    return std::array<ToolbarEventCallback, sizeof...(Index)>{&WindowEvent<Index + 1>...};
}

constexpr auto kCallbacks = MakeCallbacks(std::make_integer_sequence<int, kMaxWindows>());

} // namespace

ToolbarEventCallback WindowCallback(int window)
{
    return window >= 1 && window <= kMaxWindows ? kCallbacks[static_cast<std::size_t>(window - 1)] : nullptr;
}

void SetToolbarEventSink(IToolbarEventSink *sink) { g_sink.store(sink); }

} // namespace firefox_host
