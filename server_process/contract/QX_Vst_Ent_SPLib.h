#pragma once
// The type library of the server process (QX_Vst_Ent_SPLib 1.0: IQXSP, _IQXSPEvents, SCallInfo,
// AnywhereLocationItem), its registrar scripts, and the registration that every process using
// the contract makes before its first call: the library and the proxy class of IQXSP, without
// which no other process can reach IQXSP through its vtable. A client takes the contract's types
// from this library and declares none of them again: one declaration serves every module.

#include "server_process/contract/IQXSP.h"

#include "platform/com/TypeLib.h"

#include <map>
#include <string>

const STypeLibrary &QX_Vst_Ent_SPLib();

// Registers the type library and the IQXSP proxy class in the process. Idempotent, any thread.
void RegisterQXSPTypes();

// Registrar script 103: the server's AppID ("%APPID%") and the program's AppID entry.
constexpr UINT IDR_QX_VST_ENT_SP = 103;
// Registrar script 159: the ProgIDs and the class key of QXSPProxy ("%MODULE%" is the server
// program, "%APPID%" its AppID). The type library is registered and removed with it.
constexpr UINT IDR_QXSPPROXY = 159;
// The text of script 103 or 159; null for any other id.
const char *QXSPRegistrarScript(UINT resourceId);
// The replacements the scripts expect besides "%MODULE%".
std::map<std::string, std::string> QXSPRegistrarReplacements();
