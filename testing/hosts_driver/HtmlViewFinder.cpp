/*
 * Looks up the HTML view by window class name through CBrowserDriver's control search.
 */
#include "testing/hosts_driver/HtmlViewFinder.h"

#include "testing/hosts_driver/BrowserDriver.h"

namespace testing_hosts {

HWND FindHtmlView(HWND window) { return CBrowserDriver::ControlIn(window, "Internet Explorer_Server"); }

} // namespace testing_hosts
