#include "outlook_addin/OutlookAddinModule.h"

#include "outlook_addin/QXTBProxy2.h"
#include "outlook_addin/QX_Vst_OLLib.h"

CComModule &OutlookAddinModule()
{
    static CComModule module({QXTBProxy2Class()}, &QX_Vst_OLLib());
    RegisterQXTBProxy2ProxyClass();
    return module;
}
