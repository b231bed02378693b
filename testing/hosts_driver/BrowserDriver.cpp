/*
 * Finds windows inside a browser band and passes them to the UI driver for clicks, typing and
 * reading. Each action starts from the window's current layout and searches again, so no handle is
 * kept between calls. A band or control that is not found comes back as null, and the actions turn
 * that into false or an empty string without sending input.
 */
#include "testing/hosts_driver/BrowserDriver.h"

#include "platform/ui/ToolBar.h"
#include "platform/ui/WindowQueries.h"

#include <algorithm>
#include <strings.h>

HWND CBrowserDriver::BandWindow(int window, const CLSID &band) const
{
    for (const browser_host::SLayoutBand &each : m_host.Layout(window))
        if (each.clsid == band)
            return each.bandWindow;
    return nullptr;
}

HWND CBrowserDriver::Control(int window, const CLSID &band, const std::string &className, int index) const
{
    const HWND bandWindow = BandWindow(window, band);
    return bandWindow ? ControlIn(bandWindow, className, index) : nullptr;
}

HWND CBrowserDriver::ControlIn(HWND root, const std::string &className, int index)
{
    struct SSearch {
        const std::string &className;
        int left;
        HWND found = nullptr;
    } search{className, index};
    // The enumeration covers nested children but not the root itself, and it finishes before
    // returning, so the callback can safely use the search record on this stack frame.
    EnumChildWindows(
        root,
        [](HWND child, LPARAM data) -> BOOL {
            auto &search = *reinterpret_cast<SSearch *>(data);
            char name[64] = {};
            GetClassName(child, name, sizeof name);
            // The countdown runs only for windows of the wanted class, because the name test comes
            // first. With index 1, the first match sees 1, lowers it to 0 and goes on; the second
            // sees 0 and is taken.
            if (strcasecmp(name, search.className.c_str()) != 0 || search.left-- > 0)
                return TRUE;
            search.found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND CBrowserDriver::Toolbar(int window, const CLSID &band) const
{
    const HWND bandWindow = BandWindow(window, band);
    char name[64] = {};
    // The band's own window is tested first because ControlIn looks at children and would miss a
    // band that is itself a toolbar.
    if (bandWindow && GetClassName(bandWindow, name, sizeof name) > 0 && strcasecmp(name, TOOLBARCLASSNAME) == 0)
        return bandWindow;
    return bandWindow ? ControlIn(bandWindow, TOOLBARCLASSNAME) : nullptr;
}

bool CBrowserDriver::ClickToolbarButton(int window, const CLSID &band, int id)
{
    const HWND toolbar = Toolbar(window, band);
    return toolbar && m_ui.ClickToolbarButton(toolbar, id);
}

bool CBrowserDriver::PickMenuEntry(int window, const CLSID &band, int id, const std::string &entry)
{
    const HWND toolbar = Toolbar(window, band);
    if (!toolbar)
        return false;
    // The choice is scripted only for a button that is there, so none is left for a later menu.
    const auto buttons = m_ui.ToolbarSnapshot(toolbar);
    // A hidden button counts as absent, even when its command matches.
    if (std::none_of(buttons.begin(), buttons.end(),
                     [&](const SToolbarButton &button) { return button.command == id && !button.hidden; }))
        return false;
    // The choice has to be in place before the click, since the click opens the menu that uses it.
    m_ui.ChooseMenuItem(entry);
    return m_ui.ClickDropDown(toolbar, id);
}

bool CBrowserDriver::TypeIntoBox(int window, const CLSID &band, int box, const std::string &text)
{
    // Boxes count from 0 over the band's edit windows at any depth, so an edit nested in a combo
    // box takes a place in the count.
    const HWND edit = Control(window, band, "Edit", box);
    return edit && m_ui.Type(edit, text);
}

std::string CBrowserDriver::BoxText(int window, const CLSID &band, int box)
{
    const HWND edit = Control(window, band, "Edit", box);
    // An empty result can mean an empty box or no such box.
    return edit ? m_ui.Text(edit) : std::string();
}
