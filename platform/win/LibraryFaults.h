#pragma once
// Test seam: makes LoadLibrary of chosen modules fail with ERROR_MOD_NOT_FOUND, as when a library
// is missing, so that the fallbacks of their callers can be exercised. A module is named by its
// file name or system name ("OLEACC.DLL", "libfoo.so"), compared as LoadLibrary compares names:
// without regard to letter case, with or without ".dll", whatever folder a path names.

#include <string>

namespace platform {

void InjectLibraryLoadFailure(const std::string &moduleName);
void ClearLibraryLoadFailures();

} // namespace platform
