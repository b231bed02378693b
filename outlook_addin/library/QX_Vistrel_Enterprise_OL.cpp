// The Outlook add-in library QX_Vistrel_Enterprise_OL: an in-process server whose four exports
// serve its module (OutlookAddinModule.h) and register it, as the user, into the user's classes
// and the user's Outlook add-in key.
#include "outlook_addin/OutlookAddinModule.h"

namespace {

std::string LibraryPath();

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                            void **object)
{
    return OutlookAddinModule().GetClassObject(clsid, riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return OutlookAddinModule().CanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return RegisterOutlookAddin(LibraryPath());
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return UnregisterOutlookAddin(LibraryPath());
}

namespace {

std::string LibraryPath() { return ModulePathOf(reinterpret_cast<const void *>(&DllGetClassObject)); }

} // namespace
