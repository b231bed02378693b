// The seeded random run of several clients (RandomRun.h) against the server program as a user
// meets it: installed under the test's state root, on a private session bus, logged in over TLS
// to the telephony server simulator of this process, with a direct LDAP directory on a slapd of
// this test. CI runs one seed for a few hundred steps; scripts/random-clients runs as many seeds
// and steps as asked (QX_RANDOM_RUN_SEED, QX_RANDOM_RUN_STEPS).

#include "tests/integration/random_clients/RandomRun.h"

#include "testing/ldap/SlapdServer.h"
#include "testing/server_program/ServerProcessFixture.h"
#include "testing/support/Deadline.h"
#include "testing/support/RegistrySeed.h"
#include "testing/telephony_server/KTPEvents.h"

#include "core/ApplicationDataModel.h"
#include "core/OptionsConfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include <signal.h>

namespace random_run {
namespace {

using server_process_e2e::Pumping;

constexpr unsigned kCiSeed = 20261218;
constexpr int kCiSteps = 250;

constexpr const char *kGroupRequest = "UserPhoneDirectoryGetListRequest";
constexpr const char *kGroupRefusal = "[Error 6004] ZRI XML Request validation error";
constexpr const char *kErrorAnswer = "[Error 4008] The server could not answer the request";
// What the server program logs when it drops a client that did not take an event in time.
constexpr const char *kDropLogged = "did not return from an event in time";
// Bounds the run shortens: an event to one client, and a directory search.
constexpr DWORD kEventBoundMs = 1000;
constexpr DWORD kSearchTimeoutMs = 3000;
// The simulator answers each document after up to this pause.
constexpr int kLongestAnswerDelayMs = 40;

std::string Hex(DWORD value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

class RandomClientsTest : public server_process_e2e::ServerProcessTest, public IRunWorld {
protected:
    void SetUp() override
    {
        ServerProcessTest::SetUp();
        if (HasFatalFailure())
            return;
        m_settings = SettingsFromEnvironment(kCiSeed, kCiSteps);
        m_ldap = std::make_unique<testing_ldap::CSlapdServer>();
        ASSERT_TRUE(m_ldap->Running()) << m_ldap->Log();
        server_process_e2e::SeedClientEventBound(testing_support::ScaledMs(kEventBoundMs));
        testing_support::SeedRegistry(std::string("[HKCU\\") + CApplicationDataModel::kFixedUserSettingsKey +
                                      "]\n\"DirectorySearchTimeout\"=dword:" +
                                      Hex(testing_support::ScaledMs(kSearchTimeoutMs)) + "\n");
        ASSERT_TRUE(UseDirectLdap());
        // The user's Anywhere location, which a client can switch on and off.
        m_telephony->Scenario().Services().SetServiceAnswer(
            "UserCalVoraAnywhereGetRequest",
            "<alertAllLocationsForClickToDialCalls>true</alertAllLocationsForClickToDialCalls>"
            "<phoneNumberTable><colHeading>Phone Number</colHeading><row><col>0791234567</col></row>"
            "</phoneNumberTable>");
        m_delays.seed(m_settings.seed);
        m_telephony->DelayAnswers([this] {
            return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, kLongestAnswerDelayMs)(m_delays));
        });
    }

    void TearDown() override
    {
        for (const std::unique_ptr<qxsp_test::CPeerProcess> &client : m_clients)
            kill(client->Pid(), SIGCONT);
        if (m_ldap)
            m_ldap->Resume();
        if (m_telephony)
            m_telephony->DelayAnswers({});
        ServerProcessTest::TearDown();
        m_ldap.reset();
    }

    // The user's direct LDAP directory: the people of the slapd, found by name.
    bool UseDirectLdap()
    {
        CApplicationDataModel model;
        model.Initialize("QX Vistrel", "QX_Vistrel_Enterprise_SP");
        COptionsConfig options;
        model.LoadUserSettings(options);
        COptionsLDAPConfig &ldap = options.GetLDAPConfig();
        ldap.SetConnectionType(1);
        ldap.SetDirectoryName("127.0.0.1");
        ldap.SetDirectoryPort(m_ldap->Port());
        ldap.SetSearchBase(testing_ldap::CSlapdServer::kPeople);
        ldap.SetRecursiveSearch(1);
        ldap.SetSearchFilter("(objectClass=person)");
        ldap.ClearAttributeList();
        ldap.AddAttributeMapping("cn", "FullName");
        ldap.AddAttributeMapping("telephoneNumber", "BusinessPhone");
        return model.SaveUserSettings(options);
    }

    // `count` clients, each a process of its own. This process starts the server program (a
    // program a client started would hold that client's output open until the program ends), and
    // leaves it to them.
    std::vector<qxsp_test::CPeerProcess *> StartClients(std::size_t count)
    {
        EXPECT_EQ(m_client.Connect(), S_OK);
        std::vector<qxsp_test::CPeerProcess *> clients;
        for (std::size_t i = 0; i < count; ++i) {
            clients.push_back(&StartClient({"input"}));
            EXPECT_TRUE(WaitForLine(*clients.back(), "cookie ", true)) << "client " << i << " did not connect";
        }
        m_client.Release();
        return clients;
    }

    // IRunWorld
    bool Until(const std::function<bool()> &condition) override { return Pumping(condition); }
    void RefuseNextGroupDirectory() override { m_telephony->Scenario().FailNext(kGroupRequest, kGroupRefusal); }
    void FailNext(const std::string &request) override { m_telephony->Scenario().FailNext(request, kErrorAnswer); }
    void EndSession() override { m_telephony->DropConnections(); }
    void PauseLdap(bool paused) override
    {
        if (paused == m_ldapPaused)
            return;
        paused ? m_ldap->Pause() : m_ldap->Resume();
        m_ldapPaused = paused;
    }
    bool LdapPaused() const override { return m_ldapPaused; }
    void ReportCallLogs() override
    {
        testing_telephony::SProfileUpdate profile;
        profile.callLogs = true;
        m_telephony->Push(testing_telephony::ProfileUpdateDocument(profile));
    }
    std::size_t SentToServer(const std::string &text) const override
    {
        std::size_t count = 0;
        for (const std::string &document : m_telephony->Received())
            count += document.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::size_t ClientsDropped() const override
    {
        const std::string log = ServerLog();
        std::size_t count = 0;
        for (std::size_t at = log.find(kDropLogged); at != std::string::npos; at = log.find(kDropLogged, at + 1))
            ++count;
        return count;
    }

    SRunSettings m_settings{};
    std::unique_ptr<testing_ldap::CSlapdServer> m_ldap;
    bool m_ldapPaused = false;
    std::mt19937 m_delays; // used on the simulator's connection thread only
};

// Four to eight clients take the seed's random steps; each request is answered once, to its own
// client, with what it promised, and every client shows the server program's state.
TEST_F(RandomClientsTest, ClientsTakingRandomStepsEachGetTheirOwnTrueAnswers)
{
    const std::size_t clientCount = 4 + m_settings.seed % 5;
    CRunModel model(StartClients(clientCount));
    ASSERT_FALSE(HasFailure());
    CRandomRun run(m_settings, model, *this);
    const bool passed = run.Run();
    std::printf("random run: seed %u, %zu clients, %d steps: %s\n", m_settings.seed, clientCount, m_settings.steps,
                passed ? "passed" : "FAILED");
    EXPECT_TRUE(passed) << run.Report();
}

} // namespace
} // namespace random_run
