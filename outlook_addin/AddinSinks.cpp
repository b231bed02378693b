/*
 * Takes sinks off their sources in two steps, some at Outlook's quit and the rest at the end.
 */
#include "outlook_addin/AddinSinks.h"

#include "platform/win/Types.h"

#include <algorithm>

void CAddinSinks::UnadviseUntilQuit()
{
    // Moves the staying sinks to the front in their old order; UntilEnd, UntilQuit, UntilEnd
    // leaves two and drops one.
    const auto ending = std::stable_partition(m_sinks.begin(), m_sinks.end(),
                                              [](const SHeld &held) { return held.life == ELife::UntilEnd; });
    std::for_each(ending, m_sinks.end(), &CAddinSinks::Unadvise);
    m_sinks.erase(ending, m_sinks.end());
}

void CAddinSinks::UnadviseAll()
{
    std::for_each(m_sinks.begin(), m_sinks.end(), &CAddinSinks::Unadvise);
    m_sinks.clear();
}

void CAddinSinks::Unadvise(const SHeld &held)
{
    // Orphaned first, so an event arriving during the unadvise finds no owner.
    held.sink->Orphan();
    const bool link = held.life == ELife::LinkUntilQuit;
    if (link)
        TraceInfo("AddToolbarButtons", "DispUnAdvise");
    const HRESULT hr = held.sink->Unadvise();
    if (link && FAILED(hr) && hr != CONNECT_E_NOCONNECTION)
        TraceInfo("AddToolbarButtons ", "Error " + std::to_string(GetLastError()));
}
