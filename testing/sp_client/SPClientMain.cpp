// qx-sp-client: see SPClient.h for its commands and output.

#include "testing/sp_client/SPClient.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"

#include <iostream>

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Makes this thread a single-threaded apartment, where incoming COM calls arrive through the
    // messages that Pump dispatches.
    CoInitialize(nullptr);
    RegisterQXSPTypes();
    EnableLocalServers();
    int result;
    {
        // The inner scope destroys the client, and any interface pointers it holds, before
        // CoUninitialize.
        qx_sp_client::CSPClient client(std::cout);
        result = client.Run(arguments);
    }
    CoUninitialize();
    if (result == 2)
        std::cerr << "usage: qx-sp-client COMMAND... (see testing/sp_client/SPClient.h)\n";
    return result;
}
