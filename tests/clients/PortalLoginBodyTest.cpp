/*
 * Checks BuildPortalLoginBody by a round trip and by exact text. DecodeForm splits the built body
 * into fields and passes names and values through DecodeField, so the first test compares what a
 * server would read with what was typed. The second test pins field order and escaping, which the
 * decoded map cannot show.
 */
#include "clients/PortalLoginBody.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace portal_body_test {

// A form body decoded as a web server decodes it: fields split at "&", names at the first "=",
// "+" a space and "%XX" a byte.
std::string DecodeField(const std::string &text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // A "%" without two hex digits after it stays a literal character.
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Splitting comes before decoding, so an escaped "%26" stays inside its value. A field without "="
// gets an empty value, and an empty body still yields one empty field.
std::multimap<std::string, std::string> DecodeForm(const std::string &body)
{
    std::multimap<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string field = body.substr(start, end - start);
        const std::size_t equals = field.find('=');
        fields.emplace(DecodeField(field.substr(0, equals)),
                       equals == std::string::npos ? std::string() : DecodeField(field.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

TEST(PortalLoginBody, EveryPasswordAndUserReachesThePortalAsTyped)
{
    const struct {
        const char *user;
        const char *password;
    } cases[] = {
        {"jdoe", "a&b"},  {"jdoe", "a+b"},       {"jdoe", "50%"},     {"jdoe", "x=y"},
        {"jdoe", "pass word"}, {"jdoe", "\xC3\xA9"}, {"j&d", "secret"}, {"j d+e=%", "a+b%=&"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        const std::string body = BuildPortalLoginBody(c.user, c.password);
        const auto fields = DecodeForm(body);
        // The multimap keeps duplicate names, so the count also exposes repeated fields; an
        // unescaped "&" in "a&b" would make five.
        ASSERT_EQ(fields.size(), 4u) << body;
        EXPECT_EQ(fields.find("domain")->second, "");
        EXPECT_EQ(fields.find("UserID")->second, c.user);
        EXPECT_EQ(fields.find("EnteredUserID")->second, c.user);
        EXPECT_EQ(fields.find("Password")->second, c.password);
    }
}

TEST(PortalLoginBody, TheFormKeepsItsFieldsInOrderAndEncodesUtf8ByBytes)
{
    // A space becomes "+", while "&" becomes "%26".
    EXPECT_EQ(BuildPortalLoginBody("jdoe", "a&b c"), "domain=&UserID=jdoe&EnteredUserID=jdoe&Password=a%26b+c");
    EXPECT_EQ(BuildPortalLoginBody("j.d-e_1*", "\xC3\xA9"),
              "domain=&UserID=j.d-e_1*&EnteredUserID=j.d-e_1*&Password=%C3%A9");
}

} // namespace portal_body_test
