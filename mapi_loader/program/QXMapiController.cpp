// The MAPI contact loader program: its module reads the command line and registers, unregisters
// or serves; its loaders scan the mail clients' MAPI libraries.

#include "mapi_loader/MapiContactScan.h"
#include "mapi_loader/QXMapiControllerModule.h"

int main(int argc, char **argv)
{
    SetContactScanFactory(&MakeMapiContactScan);
    CQXMapiControllerModule module;
    return module.Run(argc, argv);
}
