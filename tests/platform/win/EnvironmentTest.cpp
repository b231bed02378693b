/*
 * Checks the expansion of variable names between percent signs, in the narrow and the wide form
 * side by side. The fixture provides one filled, one empty and one missing variable, and a table
 * pairs source texts with their expansions. A second test covers the length query and buffers that
 * are too short.
 */
#include "platform/win/Environment.h"
#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class EnvironmentTest : public testing::Test {
protected:
    // The third name is removed explicitly, in case the process inherited it from outside.
    EnvironmentTest()
    {
        ::setenv("QX_TEST_HOME", "/home/user", 1);
        ::setenv("QX_TEST_EMPTY", "", 1);
        ::unsetenv("QX_TEST_UNSET");
    }
    ~EnvironmentTest() override
    {
        ::unsetenv("QX_TEST_HOME");
        ::unsetenv("QX_TEST_EMPTY");
    }
};

TEST_F(EnvironmentTest, ExpansionTable)
{
    // An empty variable expands to nothing, but a missing one leaves its name and percent signs in
    // the text.
    const struct {
        const char *source;
        const char *expanded;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"%QX_TEST_HOME%", "/home/user"},
        {"%QX_TEST_HOME%/lib/mapi.so", "/home/user/lib/mapi.so"},
        {"a%QX_TEST_HOME%b%QX_TEST_HOME%c", "a/home/userb/home/userc"},
        {"[%QX_TEST_EMPTY%]", "[]"},
        {"%QX_TEST_UNSET%/x", "%QX_TEST_UNSET%/x"},
        {"%QX_TEST_UNSET%QX_TEST_HOME%", "%QX_TEST_UNSET/home/user"}, // the closing "%" opens the next name
        {"%QX_TEST_UNSET%%QX_TEST_HOME%", "%QX_TEST_UNSET%/home/user"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"50% of %QX_TEST_HOME%", "50% of /home/user"},    // " of " is an unknown name
        {"%qx_test_home%", "%qx_test_home%"},              // names are case-sensitive here
    };
    for (const auto &c : cases) {
        char buffer[128] = {};
        const DWORD needed = ExpandEnvironmentStringsA(c.source, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.expanded) << c.source;
        // The result counts the terminating zero: /home/user has 10 characters and yields 11.
        EXPECT_EQ(needed, std::string(c.expanded).size() + 1) << c.source;

        const std::u16string wide = Utf8ToUtf16(c.source);
        char16_t wideBuffer[128] = {};
        // The wide form counts units rather than bytes. The counts agree here because the texts
        // are ASCII.
        EXPECT_EQ(ExpandEnvironmentStringsW(wide.c_str(), wideBuffer, 128), needed) << c.source;
        EXPECT_EQ(std::u16string(wideBuffer), Utf8ToUtf16(c.expanded)) << c.source;
    }
}

TEST_F(EnvironmentTest, AShortBufferGetsNothingAndTheNeededLength)
{
    // The pattern of a caller that asks the length first, then expands into a buffer of it.
    const char16_t *source = u"%QX_TEST_HOME%\\mapi";
    // Ten characters of the variable, five of the rest and the terminating zero make 16.
    const DWORD needed = ExpandEnvironmentStringsW(source, nullptr, 0);
    EXPECT_EQ(needed, 16u);
    // One unit too few. The fill character shows that nothing was written, not even a truncated
    // start.
    std::u16string buffer(needed - 1, u'#');
    EXPECT_EQ(ExpandEnvironmentStringsW(source, buffer.data(), needed - 1), needed);
    EXPECT_EQ(buffer, std::u16string(needed - 1, u'#'));
    buffer.assign(needed + 1, u'#');
    EXPECT_EQ(ExpandEnvironmentStringsW(source, buffer.data(), needed + 1), needed);
    // Going through c_str() ends the comparison at the written zero, leaving out the spare units
    // behind it.
    EXPECT_EQ(std::u16string(buffer.c_str()), u"/home/user\\mapi");

    SetLastError(0);
    EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
