#include "testing/popup_control/PopupControlTest.h"

#include <dlfcn.h>

namespace {

HRESULT CallExport(const char *name)
{
    // The library stays loaded: the registry names it, and creation loads it again by that name.
    void *library = dlopen(QX_POPUP_CONTROL, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return CO_E_DLLNOTFOUND;
    auto function = reinterpret_cast<HRESULT (*)()>(dlsym(library, name));
    return function ? function() : CO_E_ERRORINDLL;
}

} // namespace

HRESULT RegisterPopupControl() { return CallExport("DllRegisterServer"); }

HRESULT UnregisterPopupControl() { return CallExport("DllUnregisterServer"); }
