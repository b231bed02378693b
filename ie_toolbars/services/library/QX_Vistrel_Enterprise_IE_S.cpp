// The services toolbar library QX_Vistrel_Enterprise_IE_S: an in-process server whose four exports
// serve its module (ServicesToolbarModule.h) and register its band and helper object.
#include "ie_toolbars/common/ToolbarRegistration.h"
#include "ie_toolbars/services/ServicesToolbarModule.h"
#include "ie_toolbars/services/kiRoIEServicesBar.h"

QX_TOOLBAR_LIBRARY_EXPORTS(ServicesToolbarModule(), SServicesBandTraits)
