#pragma once
// The services library's module: its object table (the band, registrar script 102; the helper
// object, script 219; then the toolbar proxy's class) and the type library QX_Vst_IE_SLib. Made on
// first use, which also registers the type library as the calling module's.

#include "platform/com/ClassFactory.h"

CComModule &ServicesToolbarModule();
const STypeLibrary &QX_Vst_IE_SLib();
