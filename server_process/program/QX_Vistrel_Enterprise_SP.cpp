// The server program's entry: the application object decides what kind of run this is.

#include "server_process/QX_Vst_Ent_SPApp.h"

#include "platform/com/CoApi.h"

int main(int argc, char **argv)
{
    CQX_Vst_Ent_SPApp &application = CQX_Vst_Ent_SPApp::Instance();
    application.m_arguments.assign(argv, argv + argc);
    const int exitCode = application.InitInstance() ? application.Run() : application.ExitInstance();
    CoUninitialize();
    return exitCode;
}
