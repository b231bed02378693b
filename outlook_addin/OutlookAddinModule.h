#pragma once
// The add-in library's module: its object table (the proxy class QXTBProxy2 with registrar script
// 114, and the add-in class kiRoOLAddin) and the type library QX_Vst_OLLib, registered into the
// user's classes (HKCR there; nothing writes HKLM). Made on first use, which also registers the library's type library and the
// IQXTBProxy2 proxy class as the calling module's.

#include "platform/com/ClassFactory.h"

#include <string>

CComModule &OutlookAddinModule();

// The library's registration as the user, with `modulePath` as the library: its application id
// entry (script 103), the add-in class with the Outlook add-in key that makes Outlook load it at
// start-up (script 101), then the module's classes and type library. Unregistration removes only
// what registration wrote: the Office parent keys and other programs' application ids stay.
HRESULT RegisterOutlookAddin(const std::string &modulePath);
HRESULT UnregisterOutlookAddin(const std::string &modulePath);
