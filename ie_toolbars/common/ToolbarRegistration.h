#pragma once
// Registration of a toolbar library: the band's value under the machine's toolbar key (which the
// browser reads to offer the bar), then the module's classes and type library, the type library's
// LIBID replacing %LIBID% in the proxy's script. Only the installer step can write the machine's
// keys: run as the user, the toolbar value's failure is ignored and the refused helper-object key
// is the failure returned. Unregistration deletes the band's value and the module's entries.

#include "platform/com/ClassFactory.h"

#include <string>

HRESULT RegisterToolbarLibrary(CComModule &module, const std::string &bandClsid, const std::string &modulePath);
HRESULT UnregisterToolbarLibrary(CComModule &module, const std::string &bandClsid, const std::string &modulePath);

// The four exports of a toolbar library over its module (`module`: an expression that gives it)
// and its band's class id in braces.
#define QX_TOOLBAR_LIBRARY_EXPORTS(module, bandClsid)                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, \
                                                                                void **object)            \
    {                                                                                                  \
        return (module).GetClassObject(clsid, riid, object);                                           \
    }                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return (module).CanUnloadNow(); } \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()                      \
    {                                                                                                  \
        return RegisterToolbarLibrary((module), (bandClsid),                                           \
                                      ModulePathOf(reinterpret_cast<const void *>(&DllGetClassObject))); \
    }                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()                    \
    {                                                                                                  \
        return UnregisterToolbarLibrary((module), (bandClsid),                                         \
                                        ModulePathOf(reinterpret_cast<const void *>(&DllGetClassObject))); \
    }
