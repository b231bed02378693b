#pragma once
// The commands of qx-browser-host, one a line, each answered with lines of text:
//   open                          "window N"
//   close N | minimise N | restore N
//   navigate N URL
//   show N {CLSID} | hide N {CLSID}   the View menu's entry of the band
//   focus N {CLSID}
//   key N keydown|keyup|char CODE
//   layout N                      "band {CLSID} row R rect L,T,R,B visible|hidden", a line a band
//   navigations N                 "Navigate2 URL flags=F target=T post=<hex> headers=H", a line each
//   records                       the record's lines
//   advance MILLISECONDS          moves the windows' clock
// A line that is no command, or names no open window, is answered "error: line N: <line>" and
// changes nothing.

#include "hosts/browser/BrowserHost.h"

#include <string>
#include <vector>

namespace browser_host {

class CBrowserCommands {
public:
    explicit CBrowserCommands(CBrowserHost &host) : m_host(host) {}

    std::vector<std::string> Run(int lineNumber, const std::string &line);

private:
    CBrowserHost &m_host;
};

} // namespace browser_host
