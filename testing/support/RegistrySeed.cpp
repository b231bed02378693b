#include "testing/support/RegistrySeed.h"

#include "platform/registry/RegistryText.h"

#include <gtest/gtest.h>

namespace testing_support {

void SeedRegistry(const std::string &text)
{
    std::string error;
    EXPECT_TRUE(platform::registry::ImportRegistryText(text, &error)) << error << "\nin:\n" << text;
}

} // namespace testing_support
