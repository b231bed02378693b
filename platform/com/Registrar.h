#pragma once
// Registrar scripts: the text form in which a server describes the registry trees it writes on
// registration and removes on unregistration.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {1B9C89A2-545D-4C08-86B9-07065EB25A2F} = s 'QXSPProxy Class'
//           {
//               val AppID = s '%APPID%'
//               LocalServer32 = s '%MODULE%'
//           }
//       }
//   }
//
// Roots: HKCR, HKCU, HKLM (or their long names). A key may carry a default value (= s 'text',
// = d 'number') and named values (val Name = s|d|e 'data'). %NAME% is replaced from the
// replacement map before parsing ("%%" is a per-cent sign). On registration ForceRemove deletes
// the key before writing it and Delete removes it; on unregistration every key not marked
// NoRemove is removed with all it holds, and NoRemove keys lose only the values the script
// names: a key or value already gone counts as removed, and what the registry refuses (an access
// or I/O failure) is the result, after everything else was removed. Per user, HKCR stands for
// HKCU\Software\Classes.

#include "platform/com/ComTypes.h"

#include <map>
#include <string>
#include <string_view>

HRESULT RegistrarRun(std::string_view script, const std::map<std::string, std::string> &replacements,
                     bool registering, bool perUser = false);
