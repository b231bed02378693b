#pragma once
// Acts like a user on the controls inside a band of a browser stand-in window: finds the band's
// window through the window's layout and its controls by class, then clicks and types through
// CUiDriver, whose input is posted to the band's thread and awaited.

#include "hosts/browser/BrowserHost.h"
#include "testing/ui/UiDriver.h"

#include <string>

class CBrowserDriver {
public:
    CBrowserDriver(browser_host::CBrowserHost &host, CUiDriver &ui) : m_host(host), m_ui(ui) {}

    // The band's own window in that browser window; null when the window has no such band.
    HWND BandWindow(int window, const CLSID &band) const;
    // The `index`-th window of the class (in the order of EnumChildWindows) inside the band's
    // window; null when there is none.
    HWND Control(int window, const CLSID &band, const std::string &className, int index = 0) const;
    // The same inside any window of a browser window (its rebar, a toolbar not yet in a band).
    static HWND ControlIn(HWND root, const std::string &className, int index = 0);

    // The band's toolbar: its own window when that is a toolbar, else the first toolbar inside it.
    HWND Toolbar(int window, const CLSID &band) const;
    // A click on a button of the band's toolbar; false when there is no such toolbar or button.
    bool ClickToolbarButton(int window, const CLSID &band, int id);
    // Opens the drop-down of a button of the band's toolbar and picks the menu entry of
    // that text; false when there is no such toolbar or drop-down button.
    bool PickMenuEntry(int window, const CLSID &band, int id, const std::string &entry);
    // Types into the band's `box`-th edit box (an extended combo box's edit counts as one).
    bool TypeIntoBox(int window, const CLSID &band, int box, const std::string &text);
    std::string BoxText(int window, const CLSID &band, int box);

private:
    browser_host::CBrowserHost &m_host;
    CUiDriver &m_ui;
};
