#pragma once
// Acts like a user on the Outlook stand-in's command bars and ribbon through the host's
// operations: names a window as the user sees it (an explorer or an inspector), finds controls by
// what they show (captions, ribbon labels, list items) and acts only where the user could.

#include "hosts/outlook/OutlookHost.h"

#include <string>
#include <vector>

class COfficeDriver {
public:
    struct SWindow {
        bool inspector;
        int number;
    };
    static SWindow Explorer(int number) { return {false, number}; }
    static SWindow Inspector(int number) { return {true, number}; }

    explicit COfficeDriver(outlook_host::COutlookHost &host) : m_host(host) {}

    // A click on the button of the caption on the named bar (its pop-ups too).
    bool Click(SWindow window, const std::string &bar, const std::string &caption);
    // Types the text into the combo box and commits it with Enter.
    bool Type(SWindow window, const std::string &bar, const std::string &caption, const std::string &text);
    // Opens the combo box's list and picks the item that reads `item`; false when no item does.
    bool Pick(SWindow window, const std::string &bar, const std::string &caption, const std::string &item);
    // Opens the window's context menu and clicks its entry of the caption; false when it does not show.
    bool ClickInContextMenu(SWindow window, const std::string &caption);
    // A click on the inspector's ribbon button that reads `label`; false when none shows, enabled.
    bool ClickRibbon(int inspector, const std::string &label);

private:
    outlook_host::COutlookHost &m_host;
};
