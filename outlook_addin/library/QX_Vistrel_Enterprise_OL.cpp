// The Outlook add-in library QX_Vistrel_Enterprise_OL: an in-process server whose four exports
// serve its module (OutlookAddinModule.h) and register it into the user's classes.
#include "outlook_addin/OutlookAddinModule.h"

QX_INPROC_SERVER_EXPORTS(OutlookAddinModule(), true)
