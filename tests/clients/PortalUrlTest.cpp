/*
 * Table-driven tests of CPortalUrl: parsing an address, resolving a location against a parsed one,
 * and deciding whether a redirect between two is acceptable. Parse and Resolve return an empty
 * optional for a refusal, which the tables write as nullptr. Resolving and accepting are separate
 * steps: Resolve may yield another host, which IsAcceptedRedirectFrom then refuses.
 */
#include "clients/PortalUrl.h"

#include <gtest/gtest.h>

namespace portal_url_test {

// Text keeps the letter case given, and a missing port becomes 80 for http or 443 for https. A
// bare IPv6 host gains brackets: in "fe80::1:2" the final 2 belongs to the address, so the port is
// 80. Spaces and control characters are refused wherever the table puts them.
TEST(PortalUrl, OnlyHttpAndHttpsAddressesWithAHostAreTaken)
{
    const struct {
        const char *address;
        const char *text; // nullptr: refused
        const char *host;
        long port;
    } cases[] = {
        {"http://portal.example.com/Tarvex/servlet/Login", "http://portal.example.com/Tarvex/servlet/Login",
         "portal.example.com", 80},
        {"HTTPS://Portal.Example.com:8443/x", "HTTPS://Portal.Example.com:8443/x", "portal.example.com", 8443},
        {"https://portal", "https://portal", "portal", 443},
        {"http://::1/x", "http://[::1]/x", "[::1]", 80},
        {"http://[::1]:8080/x", "http://[::1]:8080/x", "[::1]", 8080},
        {"http://fe80::1:2", "http://[fe80::1:2]", "[fe80::1:2]", 80},
        {"http://bad host/x", nullptr, "", 0},
        {"http://host/a\tb", nullptr, "", 0},
        {"http://host/a\x7f", nullptr, "", 0},
        {" http://host/", nullptr, "", 0},
        {"ftp://host/x", nullptr, "", 0},
        {"file:///etc/passwd", nullptr, "", 0},
        {"javascript:alert(1)", nullptr, "", 0},
        {"http://", nullptr, "", 0},
        {"httpportal.example.com", nullptr, "", 0},
        {"", nullptr, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const auto url = CPortalUrl::Parse(c.address);
        // Refused rows stop here, since an empty optional has no Text, Host or Port to read.
        if (!c.text) {
            EXPECT_FALSE(url.has_value());
            continue;
        }
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->Text(), c.text);
        EXPECT_EQ(url->Host(), c.host);
        EXPECT_EQ(url->Port(), c.port);
    }
}

TEST(PortalUrl, ALocationIsResolvedAgainstTheCurrentAddress)
{
    // The base has a port, a nested path and a query to show what carries over. "Main" replaces
    // "Login" and drops "?a=1"; "../" climbs from /Tarvex/servlet/ to /Tarvex/; "//other/x" keeps
    // just the scheme, not port 8080.
    const auto base = CPortalUrl::Parse("http://portal:8080/Tarvex/servlet/Login?a=1");
    ASSERT_TRUE(base.has_value());
    const struct {
        const char *location;
        const char *resolved; // nullptr: refused
    } cases[] = {
        {"/portal/login", "http://portal:8080/portal/login"},
        {"Main", "http://portal:8080/Tarvex/servlet/Main"},
        {"../x?y=2", "http://portal:8080/Tarvex/x?y=2"},
        {"//other/x", "http://other/x"},
        {"https://portal/secure", "https://portal/secure"},
        {"http://::1/x", "http://[::1]/x"},
        {"file:///x", nullptr},
        {"ftp://portal/x", nullptr},
        {"http://bad host/", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        const auto next = base->Resolve(c.location);
        if (!c.resolved) {
            EXPECT_FALSE(next.has_value());
            continue;
        }
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->Text(), c.resolved);
    }
}

TEST(PortalUrl, ARedirectMayTakeTheFormOnlyToTheSameHostOrUpToHttps)
{
    const struct {
        const char *from;
        const char *to;
        bool accepted;
    } cases[] = {
        {"http://portal/a", "http://portal/b", true},
        {"http://portal/a", "http://PORTAL:80/b", true},
        {"http://portal/a", "https://portal/b", true},
        {"http://portal:8080/a", "https://portal:8443/b", true},
        {"https://portal/a", "https://portal:443/b", true},
        {"http://portal/a", "http://portal:8080/b", false},
        {"https://portal/a", "https://portal:8443/b", false},
        {"https://portal/a", "http://portal/b", false},
        {"http://portal/a", "http://other/b", false},
        {"http://portal/a", "https://other/b", false},
        {"http://127.0.0.1/a", "http://localhost/b", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const auto from = CPortalUrl::Parse(c.from);
        const auto to = CPortalUrl::Parse(c.to);
        // Both addresses must parse, so a false result below comes from the redirect rule.
        ASSERT_TRUE(from && to);
        // Called on the target with the origin as argument; swapping them would reverse the
        // upgrade and downgrade rows.
        EXPECT_EQ(to->IsAcceptedRedirectFrom(*from), c.accepted);
    }
}

} // namespace portal_url_test
