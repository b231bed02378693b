#include "server_process/QX_Vst_Ent_SPModule.h"

CQX_Vst_Ent_SPModule &CQX_Vst_Ent_SPModule::Instance()
{
    static CQX_Vst_Ent_SPModule module;
    return module;
}
