#pragma once
// One client of the user's desktop in its host, in the process that runs it (qx-desktop-client):
// it starts the host with the client library loaded, tells its report every line that comes into
// what the client shows as the host changes it (never by reading the host again and again), and
// does the user's acts on the client's own controls (ClientChannel.h names them).

#include "testing/desktop_session/ShownLines.h"

#include <string>

namespace desktop_session {

class IHostClient {
public:
    virtual ~IHostClient() = default;
    // False when the act is not the client's, or its control is not there to act on.
    virtual bool Act(const std::string &verb, const std::string &argument) = 0;
};

} // namespace desktop_session
