#pragma once
// The add-in library's module: its object table (the proxy class QXTBProxy2, registrar script 114)
// and the type library QX_Vst_OLLib, registered into the user's classes (HKCR there; nothing
// writes HKLM). Made on first use, which also registers the library's type library and the
// IQXTBProxy2 proxy class as the calling module's.

#include "platform/com/ClassFactory.h"

CComModule &OutlookAddinModule();
