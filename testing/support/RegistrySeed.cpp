/*
 * Imports registry text into the hives, and finds a single value again by scanning the lines of a
 * key's export.
 */
#include "testing/support/RegistrySeed.h"

#include "platform/registry/RegistryText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace testing_support {

void SeedRegistry(const std::string &text)
{
    std::string error;
    EXPECT_TRUE(platform::registry::ImportRegistryText(text, &error)) << error << "\nin:\n" << text;
}

std::optional<std::string> RegistryValueForm(const std::string &key, const std::string &name)
{
    std::string text;
    if (!platform::registry::ExportRegistryText(key, text))
        return std::nullopt;
    std::istringstream lines(text);
    // The closing quote and "=" belong to the prefix, so "version" does not match a value named
    // "version2". From the line "hostPort"="1111" the caller gets "1111" with its quotes.
    const std::string prefix = "\"" + name + "\"=";
    int keys = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[") && ++keys > 1)
            break; // the key's own values come before its first sub-key
        if (line.starts_with(prefix))
            return line.substr(prefix.size());
    }
    return std::nullopt;
}

} // namespace testing_support
