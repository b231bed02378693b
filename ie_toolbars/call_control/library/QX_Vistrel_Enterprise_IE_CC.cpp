// The call-control toolbar library QX_Vistrel_Enterprise_IE_CC: an in-process server whose four exports
// serve its module (CallControlToolbarModule.h) and register its band and helper object.
#include "ie_toolbars/common/ToolbarRegistration.h"
#include "ie_toolbars/call_control/CallControlToolbarModule.h"
#include "ie_toolbars/call_control/kiRoIECallControlBar.h"

QX_TOOLBAR_LIBRARY_EXPORTS(CallControlToolbarModule(), SCallControlBandTraits)
