// qx-outlook-host: the Outlook stand-in program.
//   qx-outlook-host -Embedding   started by COM: serves Outlook's application class on the session
//                                bus, without an explorer, and ends when its last client is gone;
//   qx-outlook-host run          Outlook as the user starts it: loads the add-ins, shows an
//                                explorer, serves the application class while it runs and takes
//                                commands on standard input (OutlookCommands.h); it quits at
//                                "quit" or at the end of the input.

#include "hosts/outlook/OutlookCommands.h"
#include "hosts/standin/CommandLoop.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/office/CommandBars.h"
#include "platform/outlook/OutlookObjectModel.h"
#include "platform/sync/Waitable.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

HANDLE g_idle = nullptr;

void OnIdle() { SetEvent(g_idle); }

int Embedded()
{
    g_idle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    outlook_host::COutlookHost host(outlook_host::COutlookHost::EMode::Embedded);
    SetServerProcessIdleCallback(&OnIdle);
    if (FAILED(host.Serve()))
        return 1;
    WaitForSingleObject(g_idle, INFINITE);
    return 0;
}

int Running()
{
    outlook_host::COutlookHost host(outlook_host::COutlookHost::EMode::Running);
    if (FAILED(host.Serve()))
        return 1;
    std::cout << "running" << std::endl;
    outlook_host::COutlookCommands commands(host);
    standin::RunCommandLines([&](int number, const std::string &line) { return commands.Run(number, line); },
                             true);
    host.Quit();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterOutlookTypes();
    RegisterCommandBarTypes();
    EnableLocalServers();
    int result = 2;
    if (argc > 1 && IsEmbeddingSwitch(argv[1]))
        result = Embedded();
    else if (argc > 1 && std::strcmp(argv[1], "run") == 0)
        result = Running();
    CoUninitialize();
    return result;
}
