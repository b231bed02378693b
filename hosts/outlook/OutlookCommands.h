#pragma once
// The commands of qx-outlook-host while it runs as Outlook, one a line, each answered with lines
// of text:
//   explorer                       opens a second explorer: "explorer N"
//   activate N | deactivate N      the explorer's window gains or loses the activation
//   select N ENTRYID...            selects stored contacts (or "<mail>", a mail) in the explorer
//   folder N PATH                  shows "Contacts", "Contacts/<subfolder>" or "Inbox"
//   preview N                      shows or hides the preview pane
//   inspect ENTRYID                opens an inspector on a stored contact: "inspector N"
//   mail html-read|html-compose|plain|rich   opens an inspector on a mail item: "inspector N"
//   activate-inspector N | close-inspector N
//   foreground explorer|inspector N
//   select-text explorer|inspector N TEXT   the user selects TEXT (to the line's end) in the
//                                  explorer's preview pane or an HTML item's inspector
//   freeze-preview N | thaw-preview N       the preview pane's view thread stops or serves again
//   add-frame explorer|inspector N [TEXT]   a frame joins the view's document, TEXT selected in it
//   click explorer|inspector N BAR|CAPTION       the user clicks the button of the caption on the
//                                  named command bar (its pop-ups too)
//   type explorer|inspector N BAR|CAPTION|TEXT   types TEXT into the combo box and commits it
//   pick explorer|inspector N BAR|CAPTION|INDEX  picks the combo box's item INDEX (from 1)
//   context-menu explorer|inspector N   opens the window's context menu: the shown captions
//   ribbon N                       the inspector's ribbon: "tab ID LABEL", "group ID LABEL" and
//                                  "button ID size=S enabled=0|1 image=WxH LABEL" lines
//   ribbon-click N ID              the user clicks the inspector's ribbon button of markup id ID
//   disconnect PROGID | connect PROGID        the add-in, answered with the result
//   advance MILLISECONDS           moves the windows' clock
//   records                        the record's lines
//   quit                           quits Outlook
// A line that is no command, or names no open window, is answered "error: line N: <line>" and
// changes nothing.

#include "hosts/outlook/OutlookHost.h"

#include <string>
#include <vector>

namespace outlook_host {

class COutlookCommands {
public:
    explicit COutlookCommands(COutlookHost &host) : m_host(host) {}

    std::vector<std::string> Run(int lineNumber, const std::string &line);

private:
    COutlookHost &m_host;
};

} // namespace outlook_host
