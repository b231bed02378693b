#pragma once
// The Firefox library's type library QXTBProxyFFLib (version 1.0): the coclass CQXTBProxyFireFox
// ("QXTBProxyFireFox Class") and its default interface IQXTBProxyFireFox. The server's event interface and
// enumerations that its signatures name are the contract's (server_process/contract), registered
// by RegisterQXSPTypes(), not declared again here.

#include "platform/com/TypeLib.h"

const STypeLibrary &QXTBProxyFFLib();
