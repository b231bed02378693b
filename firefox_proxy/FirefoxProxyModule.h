#pragma once
// The Firefox library's COM module: its one class, CQXTBProxyFireFox, with the type library
// QXTBProxyFFLib, registered as the library's own (and withdrawn before the library is unloaded).
// The export layer creates the object through it and registers it with the installer's step.

#include "platform/com/ClassFactory.h"

CComModule &FirefoxProxyModule();
