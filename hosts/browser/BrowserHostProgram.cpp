// qx-browser-host: the browser stand-in driven by commands on its standard input
// (BrowserCommands.h), for end-to-end runs; each answer line goes to standard output. The windows
// still open at the end of the input are closed.

#include "hosts/browser/BrowserCommands.h"

#include "platform/com/CoApi.h"

#include <iostream>
#include <string>

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        browser_host::CBrowserHost host;
        browser_host::CBrowserCommands commands(host);
        int number = 0;
        for (std::string line; std::getline(std::cin, line);) {
            ++number;
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            for (const std::string &answer : commands.Run(number, line))
                std::cout << answer << '\n';
            std::cout.flush();
        }
    }
    CoUninitialize();
    return 0;
}
