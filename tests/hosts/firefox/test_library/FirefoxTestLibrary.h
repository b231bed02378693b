#pragma once
// What the tests of the Firefox host share with the test library they load.

#include "platform/com/ComTypes.h"

namespace firefox_test_library {

// The class of the object the library holds from its first Initialize until its last
// Disconnect or its unload, and its own type library: a declaration of its module.
constexpr CLSID kObjectClass = MakeGuid("A4E2B7C1-5D3F-4E8A-9B60-1C2D3E4F5A61");
constexpr GUID kTypeLibrary = MakeGuid("A4E2B7C1-5D3F-4E8A-9B60-1C2D3E4F5A62");

// The stand-in record in which the library notes each export called, with the calling thread:
// "NAME ARGUMENTS on THREAD"; and "object released on THREAD" when its object goes.
constexpr const char *kJournal = "firefox-test-library";

} // namespace firefox_test_library
