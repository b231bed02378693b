#pragma once
// Registration of a toolbar library: the band's value under the machine's toolbar key (which the
// browser reads to offer the bar: empty binary, or the bar's name as text), then the module's
// classes and type library, the type library's LIBID replacing %LIBID% in the proxy's script. Only
// the installer step can write the machine's keys: run as the user, the toolbar value's failure is
// ignored and the refused helper-object key is the failure returned. Unregistration deletes the
// band's value and the module's entries: what is gone already counts as removed, and what the
// registry refuses is the failure returned, after everything else was removed.

#include "platform/com/ClassFactory.h"

#include <string>

// `toolbarText`: the band value's text, or null for an empty binary value.
HRESULT RegisterToolbarLibrary(CComModule &module, const std::string &bandClsid, const char *toolbarText,
                               const std::string &modulePath);
HRESULT UnregisterToolbarLibrary(CComModule &module, const std::string &bandClsid,
                                 const std::string &modulePath);

// The four exports of a toolbar library over its module (`module`: an expression that gives it) and
// its band's traits (`Traits::BandClsid()`, `Traits::kToolbarText`).
#define QX_TOOLBAR_LIBRARY_EXPORTS(module, Traits)                                                           \
    QX_INPROC_SERVER_EXPORTS_WITH(                                                                           \
        module,                                                                                              \
        [](const std::string &path) {                                                                        \
            return RegisterToolbarLibrary((module), Traits::BandClsid(), Traits::kToolbarText, path);        \
        },                                                                                                   \
        [](const std::string &path) {                                                                        \
            return UnregisterToolbarLibrary((module), Traits::BandClsid(), path);                            \
        })
