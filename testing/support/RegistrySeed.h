#pragma once
// Seeds the hives of the test's state root the way the installer does, from the registry's text
// form (platform/registry/RegistryText.h), for instance:
//     SeedRegistry("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"20.0.29\"\n");
// A text that does not apply is a test failure.

#include <string>

namespace testing_support {

void SeedRegistry(const std::string &text);

} // namespace testing_support
