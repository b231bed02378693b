#include "hosts/browser/BrowserFiles.h"

#include <cstdio>

namespace browser_host {

const standin::CStandInFiles &Files()
{
    // Made on first use: the files live in the user's data folder of the state root in force then.
    static const standin::CStandInFiles files("browser");
    return files;
}

bool SwitchOn(const char *name) { return Files().Has(name); }

void Record(int window, const std::string &text) { Files().Record("window " + std::to_string(window) + ": " + text); }

std::string HResultText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

} // namespace browser_host
