// A path as a "file:" address and back: every byte a reader could take for something else is
// escaped, and the address gives back the very path.

#include "platform/files/FileAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each pair is checked in both directions, so an escape that is written but not read back, or the
// reverse, fails here.
TEST(FileAddressTest, APathBecomesAnAddressThatGivesItBack)
{
    struct Case {
        std::string path, address;
    };
    // A literal "%20" in a path must become "%2520": left alone, it would come back as a blank.
    // Bytes above ASCII are escaped one by one, while the slashes stay as separators.
    const Case cases[] = {
        {"/opt/qx/conf/Page.html", "file:///opt/qx/conf/Page.html"},
        {"/opt/install with space/conf/x.xsl", "file:///opt/install%20with%20space/conf/x.xsl"},
        {"/opt/install\xC3\xA9/x", "file:///opt/install%C3%A9/x"},
        {"/a#b/c?d/e%20f/[g]/x", "file:///a%23b/c%3Fd/e%2520f/%5Bg%5D/x"},
        {"/a;b=c&d+e'f(g)!/~h_i-j.k", "file:///a%3Bb%3Dc%26d%2Be%27f%28g%29%21/~h_i-j.k"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::FileAddressOf(c.path), c.address);
        EXPECT_EQ(platform::FilePathOf(c.address), c.path);
    }
}

TEST(FileAddressTest, ARelativePathIsTakenFromTheWorkingFolder)
{
    const std::optional<std::string> path = platform::FilePathOf(platform::FileAddressOf("a b.html"));
    // The working folder differs between runs, so only the leading slash and the ending are fixed.
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->starts_with("/")) << *path;
    EXPECT_TRUE(path->ends_with("/a b.html")) << *path;
}

TEST(FileAddressTest, OnlyLocalFileAddressesNameAPath)
{
    struct Case {
        const char *address;
        std::optional<std::string> path;
    };
    // Scheme and host ignore case, and a query or fragment is no part of the path. "%00" is
    // refused because a C path ends at a zero byte: "/etc/x%00.html" would name "/etc/x".
    const Case cases[] = {
        {"file:///etc/x", "/etc/x"},
        {"FILE:///etc/x", "/etc/x"},
        {"file://localhost/etc/x", "/etc/x"},
        {"file://LocalHost/etc/x", "/etc/x"},
        {"file:/etc/x", "/etc/x"},
        {"file:///etc/x%20y?query#fragment", "/etc/x y"},
        {"file:///etc/a%2fb", "/etc/a/b"},
        {"file://server/etc/x", std::nullopt},
        {"file://localhost.example/etc/x", std::nullopt},
        {"file://", std::nullopt},
        {"file:etc/x", std::nullopt},
        {"file:///etc/x%2", std::nullopt},
        {"file:///etc/x%zz", std::nullopt},
        {"file:///etc/x%00.html", std::nullopt},
        {"http://localhost/etc/x", std::nullopt},
        {"/etc/x", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::FilePathOf(c.address), c.path) << c.address;
}

TEST(FileAddressTest, AnAddressBeginsWithItsScheme)
{
    struct Case {
        const char *text;
        bool scheme;
    };
    // A scheme starts with a letter and runs to a colon; a slash or blank before that colon makes
    // the text a plain path.
    const Case cases[] = {
        {"file:///x", true},    {"http://host/", true}, {"svn+ssh://host", true}, {"a.b-c:", true},
        {"/opt/file:x", false}, {"relative/x", false},  {"1http://x", false},     {"", false},
        {"a b:c", false},       {"file", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::HasAddressScheme(c.text), c.scheme) << c.text;
}

} // namespace
