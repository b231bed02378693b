/*
 * Turns a host name into the text of its first printable address. The local variant only fetches
 * this machine's name and passes it to the general lookup, and each failure on the way comes back
 * as an empty string.
 */
#include "core/LocalHostAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr std::size_t kHostNameLength = 128;

std::string AddressText(const addrinfo &entry)
{
    char text[INET6_ADDRSTRLEN] = {};
    const void *address = nullptr;
    if (entry.ai_family == AF_INET)
        address = &reinterpret_cast<const sockaddr_in *>(entry.ai_addr)->sin_addr;
    else if (entry.ai_family == AF_INET6)
        address = &reinterpret_cast<const sockaddr_in6 *>(entry.ai_addr)->sin6_addr;
    if (address == nullptr || inet_ntop(entry.ai_family, address, text, sizeof text) == nullptr)
        return "";
    return text;
}

} // namespace

std::string GetHostAddressText(const std::string &hostName)
{
    if (hostName.empty())
        return "";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0)
        return "";
    // Frees the whole list on every return below; the text handed back is a copy and outlives it.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, &freeaddrinfo);
    for (const addrinfo *entry = found; entry != nullptr; entry = entry->ai_next) {
        std::string text = AddressText(*entry);
        if (!text.empty())
            return text;
    }
    return "";
}

std::string GetLocalHostAddress()
{
    // The zeroed extra byte keeps the name terminated even if gethostname cuts it at 128
    // characters.
    char name[kHostNameLength + 1] = {};
    if (gethostname(name, kHostNameLength) != 0)
        return "";
    return GetHostAddressText(name);
}
