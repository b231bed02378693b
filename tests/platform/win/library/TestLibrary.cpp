// A library loaded by name in the module loader's tests. It is built twice, as "a" and as "b":
// both export the same names, which must resolve to each library's own.
#include "platform/win/Bstr.h"

extern "C" [[gnu::visibility("default")]] const char *TestLibraryName() { return QX_TEST_LIBRARY_NAME; }

// A BSTR made here, for the caller to free with the platform's SysFreeString.
extern "C" [[gnu::visibility("default")]] BSTR TestLibraryGreeting() { return SysAllocString(u"made in " QX_TEST_LIBRARY_NAME_W); }
