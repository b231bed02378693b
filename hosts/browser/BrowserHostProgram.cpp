// qx-browser-host: the browser stand-in driven by commands on its standard input
// (BrowserCommands.h), for end-to-end runs; each answer line goes to standard output. The windows
// still open at the end of the input are closed.

#include "hosts/browser/BrowserCommands.h"

#include "hosts/standin/CommandLoop.h"

#include "platform/com/CoApi.h"

#include <string>

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        browser_host::CBrowserHost host;
        browser_host::CBrowserCommands commands(host);
        standin::RunCommandLines(
            [&](int number, const std::string &line) { return commands.Run(number, line); }, false);
    }
    CoUninitialize();
    return 0;
}
