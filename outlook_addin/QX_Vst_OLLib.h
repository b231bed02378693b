#pragma once
// The add-in library's type library QX_Vst_OLLib (version 1.0): IQXTBProxy2, the member-less
// _IQXTBProxy2Events and the add-in object's IkiRoOLAddin; the coclass QXTBProxy2 is the class of
// the library's object table (OutlookAddinModule.h). Its tables and the proxy class of IQXTBProxy2
// (through which another apartment, such as the keep-alive thread holding a pointer from the
// global interface table, calls the proxy) are registered as the library's own and withdrawn
// before it is unloaded.

#include "platform/com/TypeLib.h"

const STypeLibrary &QX_Vst_OLLib();
// Registers the proxy class of IQXTBProxy2 as the calling module's. Idempotent.
void RegisterQXTBProxy2ProxyClass();
