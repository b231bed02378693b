#pragma once
// The type library of the MAPI contact loader (QXMapiControllerLib 1.0), the registrar scripts
// of its two classes, and the registration every process that uses the loader makes before its
// first call: the library and the proxy classes of the two dual interfaces, without which no
// other process can reach them through their vtables.

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include "platform/com/TypeLib.h"

const STypeLibrary &QXMapiControllerLib();

// Registers the type library and the proxy classes in the process. Idempotent, any thread.
void RegisterQXMapiControllerTypes();

// The class keys of QXMapiContactLoader (a free-threaded local server) and QXOutlookContact, with
// "%MODULE%" the loader program.
const char *QXMapiContactLoaderRegistrarScript();
const char *QXOutlookContactRegistrarScript();
