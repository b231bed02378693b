#include "testing/hosts_driver/HtmlViewFinder.h"

#include "platform/ui/WindowQueries.h"

#include <cstring>

namespace testing_hosts {

HWND FindHtmlView(HWND window)
{
    HWND found = nullptr;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM out) -> BOOL {
            char name[100] = "";
            GetClassNameA(child, name, sizeof name);
            if (std::strcmp(name, "Internet Explorer_Server") != 0)
                return TRUE;
            *reinterpret_cast<HWND *>(out) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace testing_hosts
