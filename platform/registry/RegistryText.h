#pragma once
// The registry's text form: what the installer step writes into the hives (the machine hive has
// no other writer), and what an export shows. One item a line:
//
//   ; a comment (also "#"); blank lines and a "REGEDIT4" header line are ignored
//   [HKEY_LOCAL_MACHINE\SOFTWARE\QuorVel\QX Vistrel]   the key, created with its parents;
//                                                      roots: HKEY_LOCAL_MACHINE (HKLM),
//                                                      HKEY_CURRENT_USER (HKCU),
//                                                      HKEY_CLASSES_ROOT (HKCR)
//   [-HKEY_CURRENT_USER\Software\Old]                  deletes the key and all below it
//   "name"="text"            REG_SZ ("\\" and "\"" escape a backslash and a quote)
//   @="text"                 the key's default value
//   "name"=expand:"text"     REG_EXPAND_SZ
//   "name"=dword:0000000a    REG_DWORD, hexadecimal
//   "name"=qword:1f          REG_QWORD, hexadecimal
//   "name"=hex:01,ff         REG_BINARY bytes
//   "name"=hex(7):61,00,00   any type (hexadecimal number), raw bytes
//   "name"=-                 deletes the value
//
// Values belong to the key of the last bracket line. Texts are UTF-8 and stored with their
// terminating zero. Classes (HKEY_CLASSES_ROOT) go to the machine hive's Software\Classes.

#include <string>

namespace platform::registry {

// Checks the whole text first; when a line is malformed nothing is applied. Returns false with
// "line N: reason" in *error when a line is malformed or cannot be applied.
bool ImportRegistryText(const std::string &text, std::string *error = nullptr);

// The key named by a root and a path ("HKEY_CURRENT_USER\Software\QuorVel"), with everything
// below it, in the text form, as the registry calls read it. False when the key cannot be opened.
bool ExportRegistryText(const std::string &key, std::string &text);

} // namespace platform::registry
