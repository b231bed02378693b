#pragma once
// The plain TCP socket of the server connection.

#include "connection/SocketBase.h"

class K31Socket : public CSocketBase {
public:
    K31Socket() = default;
    ~K31Socket() override;

    int Open(const addrinfo *address, const std::string &host, const std::string &port) override;
    int Write(const std::string &text) override;
    int ReadUntil(std::string &out, const std::string &delimiter) override;

    // One receive appended to the receive buffer: the byte count; 0 after a retried error or
    // after closing because the peer closed or an unexpected error occurred; -1 when the socket
    // was closed already or was closed because of a connection error.
    int Read();
};
