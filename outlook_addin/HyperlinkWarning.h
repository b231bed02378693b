#pragma once
// Office's hyperlink warning, which the add-in switches off for the user while Outlook runs so
// that the links it opens do not ask first: the DWORD DisableHyperlinkWarning under
// HKCU "Software\Microsoft\Office\<major>.0\Common\Security". Registry failures are silent.

#include "platform/win/Types.h"

// Sets the value to 1 unless it already is 1 (a value that is no DWORD counts as missing). True
// only when it wrote the value; false too when the Office version's key does not exist.
bool CheckHyperlinkWarningRegistryEntry(int outlookMajorVersion);
// Puts the value back to 0 (it is not deleted) when the Security key exists; creates nothing.
void DeleteHyperlinkWarningRegistryEntry(int outlookMajorVersion);
