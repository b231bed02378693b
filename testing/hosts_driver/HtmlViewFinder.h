#pragma once
// Finds an HTML view window ("Internet Explorer_Server") among a window's descendants, as an
// add-in looks for the view whose document it reads.

#include "platform/ui/Messages.h"

namespace testing_hosts {

// The first HTML view below `window`; null when there is none.
HWND FindHtmlView(HWND window);

} // namespace testing_hosts
