/*
 * Prepares a machine and user setup in which the server program can run against a simulator in
 * this process. The constructor does the steps in order: trust the CA, start the simulator, copy
 * the templates, seed the registry, write the user's settings, register the program. Failures of
 * the CA, settings and registration steps are kept in m_failure, so callers check Failure() before
 * they use Telephony(), which has no simulator when the CA step failed.
 */
#include "testing/server_program/ServerInstallation.h"

#include "testing/server_program/ServerProcessFixture.h"

#include "platform/tls/CertificateStore.h"
#include "testing/peer_process/PeerProcess.h"
#include "testing/support/Deadline.h"
#include "testing/support/RegistrySeed.h"

#include <cstdio>
#include <filesystem>

namespace server_process_e2e {

namespace {

int Run(std::vector<std::string> argv, const std::string &input = "")
{
    qxsp_test::CPeerProcess process(std::move(argv));
    if (!input.empty())
        process.Send(input);
    return process.Wait();
}

} // namespace

void SeedClientEventBound(DWORD milliseconds)
{
    // Eight hexadecimal digits and the terminating zero: 60000 becomes "0000ea60".
    char bound[9];
    std::snprintf(bound, sizeof bound, "%08x", static_cast<unsigned>(milliseconds));
    testing_support::SeedRegistry("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n"
                                  "\"clientEventTimeout\"=dword:" +
                                  std::string(bound) + "\n");
}

CServerInstallation::CServerInstallation(const std::string &program, const std::string &client,
                                         const std::string &sourceDir, const std::string &stateRoot,
                                         testing_telephony::SAccount account)
    : m_client(client)
{
    // These replace whatever the caller's account held, so that the simulator knows the same login
    // that WriteUserSettings stores.
    account.user = kUser;
    account.password = kPassword;
    if (!platform::tls::CCertificateStore::Open("ROOT")->Add(m_certs.Authority())) {
        m_failure = "the simulator's CA cannot be trusted";
        return;
    }
    m_telephony = std::make_unique<testing_telephony::TelephonyServer>(
        account, testing_telephony::TelephonyServer::Identity(m_certs));
    m_telephony->Scenario().Calls().ReportControls(true);

    const std::string install = stateRoot + "/opt/qx-vistrel";
    std::filesystem::create_directories(install + "/conf");
    // copy_file throws when the target exists, so the state root must not already hold these
    // files.
    for (const auto &entry : std::filesystem::directory_iterator(sourceDir + "/server_process/conf"))
        std::filesystem::copy_file(entry.path(), install + "/conf/" + entry.path().filename().string());
    const std::string product = "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel";
    testing_support::SeedRegistry(product + "]\n\"version\"=\"20.0.29\"\n\"revision\"=dword:00000001\n" + product +
                                  "\\Application Settings]\n\"baseDirectory\"=\"" + install + "\"\n");
    SeedClientEventBound(testing_support::ScaledMs(60000));
    if (!WriteUserSettings(kPassword))
        m_failure = "qx-sp-client setup failed";
    else if (Run({program, "-RegServer"}) != 0)
        m_failure = "the server program did not register";
}

bool CServerInstallation::WriteUserSettings(const std::string &password) const
{
    // The password goes through the program's input, not its arguments. The port is the
    // simulator's, so the simulator must have been started before.
    return Run({m_client, "setup", "localhost", std::to_string(m_telephony->SecurePort()), kUser},
               password) == 0;
}

} // namespace server_process_e2e
