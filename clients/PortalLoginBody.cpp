/*
 * Builds the log-in form's body by passing the user name and password through one byte-wise
 * encoder that does not depend on the locale.
 */
#include "clients/PortalLoginBody.h"

namespace {

// ASCII only: the thread's locale must not change what is kept.
bool IsKept(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

} // namespace

std::string FormEncode(const std::string &value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Room for the worst case, in which each byte becomes three characters.
    encoded.reserve(value.size() * 3);
    // Unsigned, because a UTF-8 byte above 0x7f as a negative char would index before kHex.
    for (const unsigned char c : value) {
        if (IsKept(c)) {
            encoded += static_cast<char>(c);
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            // High half first: "&" is 0x26, so digits 2 and 6 give "%26".
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0f];
        }
    }
    return encoded;
}

std::string BuildPortalLoginBody(const std::string &userName, const std::string &password)
{
    const std::string user = FormEncode(userName);
    return "domain=&UserID=" + user + "&EnteredUserID=" + user + "&Password=" + FormEncode(password);
}
