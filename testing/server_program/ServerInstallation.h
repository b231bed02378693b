#pragma once
// The server program installed for a user (a test's or a benchmark program's): the telephony
// server simulator of this process over TLS with its CA in the user's "ROOT" store, the
// installation's machine settings and page templates under the state root, the user's settings
// written by `qx-sp-client setup`, and the program registered (-RegServer). The state root and
// the private session bus are the caller's. ServerProcessTest (ServerProcessFixture.h) makes one
// for each test.

#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"

#include "platform/win/Types.h"

#include <memory>
#include <string>

namespace server_process_e2e {

// Sets the bound on a client's return from an event (the machine setting "clientEventTimeout").
// The installation sets one far above the program's own 5 s, which a client on a loaded test
// machine (a sanitizer build among many) can take, and then misses the events its test waits
// for; the tests of the bound set theirs.
void SeedClientEventBound(DWORD milliseconds);

class CServerInstallation {
public:
    // `program` and `client`: QX_Vistrel_Enterprise_SP and qx-sp-client; `sourceDir` the
    // project's sources (the page templates); `stateRoot` the state root in use; `account` what
    // the simulator holds (its user and password are the installation's own).
    CServerInstallation(const std::string &program, const std::string &client, const std::string &sourceDir,
                        const std::string &stateRoot, testing_telephony::SAccount account = {});
    // Empty when every step was done, else the step that failed.
    const std::string &Failure() const { return m_failure; }
    testing_telephony::TelephonyServer &Telephony() { return *m_telephony; }
    // Writes the user's settings with `password` through `qx-sp-client setup`; false when it fails.
    bool WriteUserSettings(const std::string &password) const;

private:
    const std::string m_client;
    testing_tls::TestCertificates m_certs;
    std::unique_ptr<testing_telephony::TelephonyServer> m_telephony;
    std::string m_failure;
};

} // namespace server_process_e2e
