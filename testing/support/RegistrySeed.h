#pragma once
// Seeds the hives of the test's state root the way the installer does, from the registry's text
// form (platform/registry/RegistryText.h), for instance:
//     SeedRegistry("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"20.0.29\"\n");
// A text that does not apply is a test failure. RegistryValueForm reads a value back in the same
// form, so a test states what it seeded and what it expects alike.

#include <optional>
#include <string>

namespace testing_support {

void SeedRegistry(const std::string &text);

// A value of the key named by a root and a path ("HKCU\\SOFTWARE\\QuorVel\\QX Vistrel") in the
// registry's text form, as an export shows it: "\"2209\"", "dword:000008a1", "hex:01,02".
// Nothing when the key or the value is missing.
std::optional<std::string> RegistryValueForm(const std::string &key, const std::string &name);

} // namespace testing_support
