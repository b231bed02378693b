// The MAPI contact loader program: its module reads the command line and registers, unregisters
// or serves.

#include "mapi_loader/QXMapiControllerModule.h"

int main(int argc, char **argv)
{
    CQXMapiControllerModule module;
    return module.Run(argc, argv);
}
