#pragma once
// The user's settings for a login, written through the settings store as the options dialog
// writes them: the server's host, its secure port with the secure connection on, the user name
// and the password, which the store keeps only in its encrypted form.

#include <string>

namespace qx_sp_client {

struct SUserSetup {
    std::string host;
    std::string securePort;
    std::string user;
    std::string password;
};

// False when the settings could not be written.
bool WriteUserSetup(const SUserSetup &setup);

} // namespace qx_sp_client
