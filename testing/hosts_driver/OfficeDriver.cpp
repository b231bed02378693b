/*
 * Turns a user's action on a bar, menu or ribbon into calls on the Outlook host, naming controls
 * by their visible text. Clicks and typing pass straight through, while picks, context menus and
 * ribbon clicks first ask the host what is shown and act only on a match. The only state is the
 * host reference.
 */
#include "testing/hosts_driver/OfficeDriver.h"

#include <algorithm>

bool COfficeDriver::Click(SWindow window, const std::string &bar, const std::string &caption)
{
    return m_host.ClickControl(window.inspector, window.number, bar, caption);
}

bool COfficeDriver::Type(SWindow window, const std::string &bar, const std::string &caption,
                         const std::string &text)
{
    return m_host.TypeIntoControl(window.inspector, window.number, bar, caption, text);
}

bool COfficeDriver::Pick(SWindow window, const std::string &bar, const std::string &caption,
                         const std::string &item)
{
    const std::vector<std::string> items =
        m_host.ListInControl(window.inspector, window.number, bar, caption);
    const auto found = std::find(items.begin(), items.end(), item);
    // The host takes a 1-based position, so an item found at offset 0 is picked as 1. With
    // duplicate texts the first one wins.
    return found != items.end() && m_host.PickInControl(window.inspector, window.number, bar, caption,
                                                        static_cast<LONG>(found - items.begin()) + 1);
}

bool COfficeDriver::ClickInContextMenu(SWindow window, const std::string &caption)
{
    const std::vector<std::string> shown = m_host.OpenContextMenu(window.inspector, window.number);
    return std::find(shown.begin(), shown.end(), caption) != shown.end() &&
           m_host.ClickControl(window.inspector, window.number, "Context Menu", caption);
}

bool COfficeDriver::ClickRibbon(int inspector, const std::string &label)
{
    // The first button with this label decides: if it is disabled the result is false, even when a
    // later one is enabled.
    for (const outlook_host::SRibbonTab &tab : m_host.RibbonTabs(inspector))
        for (const outlook_host::SRibbonGroup &group : tab.groups)
            for (const outlook_host::SRibbonButton &button : group.buttons)
                if (button.label == label)
                    return button.enabled && m_host.ClickRibbonButton(inspector, button.id);
    return false;
}
