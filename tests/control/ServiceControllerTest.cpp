// The service controller after a real login through the session controller against the
// telephony server simulator: reading every enabled service (split in two documents where the
// server wants it), the call-forwarding-no-answer query by server version, sending changes and
// reading back refused ones, Anywhere's lists, and the reset at the end of a session.

#include "tests/control/SessionFixture.h"

#include "control/ServiceController.h"
#include "core/AppDataModelUpdated.h"
#include "core/ServiceConfig.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <thread>

using namespace control_tests;
using testing_support::Eventually;
using testing_telephony::SAccount;

namespace {

constexpr const char *kVoiceManagement = "UserVoiceMessagingUserGetVoiceManagementRequest13mp8";
constexpr const char *kGreetingOnly = "UserVoiceMessagingUserGetGreetingRequest18";
// Also serves as the marker that Flush counts.
constexpr const char *kForwardingAlways = "UserCallForwardingAlwaysGetRequest";
constexpr const char *kDNDGet = "UserDoNotDisturbGetRequest";
constexpr const char *kDNDModify = "UserDoNotDisturbModifyRequest";

SServiceFlags Flags(std::initializer_list<EServiceIndex> services)
{
    SServiceFlags flags;
    for (EServiceIndex service : services)
        flags[service] = true;
    return flags;
}

SServiceFlags AllServices()
{
    SServiceFlags flags;
    flags.flags.fill(true);
    return flags;
}

// What the service model told its observers.
class CServiceRecorder : public IObserver {
public:
    // The lock is needed because tests poll the counters while the server's answers are still
    // coming in. Events of another type fail the cast and are passed over.
    void Update(int, IStateChangedEvent *event) override
    {
        auto *update = dynamic_cast<CAppDataModelUpdated *>(event);
        if (update == nullptr)
            return;
        std::lock_guard lock(m_lock);
        if (update->GetUpdateType() == CServiceModel::kServicesChanged)
            ++m_changes;
        else if (update->GetUpdateType() == CServiceModel::kServiceResponse)
            m_responses.push_back(update->GetResponse()->GetCommandName());
        m_order.push_back(update->GetUpdateType());
    }
    int Changes()
    {
        std::lock_guard lock(m_lock);
        return m_changes;
    }
    std::vector<std::string> Responses()
    {
        // A copy is returned, so the caller can search it after the lock is released while further
        // notices arrive.
        std::lock_guard lock(m_lock);
        return m_responses;
    }
    std::vector<int> Order()
    {
        std::lock_guard lock(m_lock);
        return m_order;
    }

private:
    std::mutex m_lock;
    int m_changes = 0;
    std::vector<std::string> m_responses;
    std::vector<int> m_order;
};

class ServiceTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The controller gets its ZRI manager when the version is reported during a login. A test
        // that needs the manager before any login has to set it itself.
        m_binder.onVersion = [this](const std::string &) { m_services.SetZRIManager(&m_zri); };
        m_credentials.AttachObserver(&m_services);
        // Set after the controller has been attached to the credentials, so that it is already
        // listening when the user name changes.
        m_credentials.SetUserName(m_account.user, true);
        m_controller.GetSessionModel().Attach(&m_services);
        m_services.AttachObserver(&m_recorder);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the connection closes and the controller lets go of the
        // socket before the base class takes down what they use.
        m_socket.Close();
        m_services.ReleaseSocketManager();
        SessionTest::TearDown();
    }

    // Makes the services available to the account, as the application's start does, and
    // enables them.
    void Enable(const SServiceFlags &services)
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        {
            // The lock covers only the loop over the records and is released before the controller
            // is called.
            CSingleLock lock(&config->GetLock());
            // Every record is set, including those not chosen, because the configuration is one
            // shared instance and would otherwise keep what an earlier call made available.
            for (std::size_t i = 0; i < SServiceFlags::SERVICE_COUNT; ++i)
                config->GetServiceRecord(i).SetAvailability(services[i] ? 'E' : 'H');
        }
        m_services.SetSocketManager(&m_socket, services);
    }

    // Logs in and waits until the services have been read (`answers` Get answers).
    void LogInAndRead(int answers)
    {
        LogIn();
        // Counts all change notices since the recorder was made, not those of this login. A test
        // that logs in repeatedly therefore passes its earlier count plus the new answers: with 2
        // notices so far and 2 expected, it passes 4.
        ASSERT_TRUE(Eventually([&] { return m_recorder.Changes() >= answers; }));
    }

    // The documents the server received that carry this text.
    std::vector<std::string> Received(const std::string &text) const
    {
        // Counts documents, not requests: a document that carries several queries appears once for
        // a text it contains. Arrival order is kept, so back() is the latest.
        std::vector<std::string> chosen;
        for (const std::string &document : m_server->Received()) {
            if (document.find(text) != std::string::npos)
                chosen.push_back(document);
        }
        return chosen;
    }

    // Everything sent so far has reached the server: a query sent now arrives after it.
    void Flush()
    {
        // The count is taken before the query is sent, since a fast server could otherwise raise
        // it first and the wait would never end. The query goes out even where call forwarding is
        // not among the enabled services.
        const std::size_t before = Received(kForwardingAlways).size();
        ASSERT_TRUE(m_services.RequestUserServices(true, false, false, false, false));
        ASSERT_TRUE(Eventually([&] { return Received(kForwardingAlways).size() > before; }));
    }

    static char State(std::size_t service)
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        return config->GetServiceRecord(service).GetState();
    }
    static bool DNDActive()
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        return config->GetDNDConfig().IsActive();
    }

    CServiceController m_services;
    CServiceRecorder m_recorder;
};

} // namespace

TEST_F(ServiceTest, AllServicesAreReadInTwoDocumentsTheSecondWithVoiceMessaging)
{
    const struct {
        const char *version;
        bool greetingOnly; // asked in the second document
    } cases[] = {{"18.0", true}, {"17.0", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        SAccount account;
        account.serverVersion = c.version;
        Reconnect(account);
        Enable(AllServices());
        // The recorder lives through both rounds, so the second starts from the notices of the
        // first.
        const int changesBefore = m_recorder.Changes();
        LogInAndRead(changesBefore + 2);

        const std::vector<std::string> first = Received(kForwardingAlways);
        const std::vector<std::string> second = Received(kVoiceManagement);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(second.size(), 1u);
        // Neither document may carry the other's query; together with the two counts above this
        // proves the split.
        EXPECT_EQ(first[0].find(kVoiceManagement), std::string::npos);
        EXPECT_EQ(second[0].find(kForwardingAlways), std::string::npos);
        EXPECT_EQ(second[0].find(kGreetingOnly) != std::string::npos, c.greetingOnly);
        EXPECT_TRUE(Received(kGreetingOnly).size() == (c.greetingOnly ? 1u : 0u));

        // One change notice per answer, each after all its records were taken.
        EXPECT_EQ(m_recorder.Changes(), changesBefore + 2);
        for (std::size_t service = 0; service < SServiceFlags::SERVICE_COUNT; ++service) {
            // With 17.0 the greeting is enabled but never asked for, so its record stays at 'D'
            // while all the others reach 'E'.
            const bool asked = service != SERVICE_INDEX_VM_GREETING || c.greetingOnly;
            EXPECT_EQ(State(service), asked ? 'E' : 'D') << service;
        }
    }
}

TEST_F(ServiceTest, CallForwardingNoAnswerIsAskedAsTheServerVersionWants)
{
    const struct {
        const char *version;
        bool feature34345;
        // The first request ends with the closing quote of the attribute. Without it the text
        // would also match the longer 13mp16 name, and the two forms could not be told apart.
        const char *request;
        const char *maxRings;
    } cases[] = {
        {"14.0", false, "UserCallForwardingNoAnswerGetRequest\"", "6"},
        {"14.0", true, "UserCallForwardingNoAnswerGetRequest13mp16", "20"},
        {"14.2", false, "UserCallForwardingNoAnswerGetRequest13mp16", "20"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.feature34345 ? " with 34345" : ""));
        SAccount account;
        account.serverVersion = c.version;
        account.features = {{"34345", c.feature34345}};
        Reconnect(account);
        Enable(Flags({SERVICE_INDEX_CFNA}));
        const int changesBefore = m_recorder.Changes();
        LogInAndRead(changesBefore + 1);

        // The feature list is asked once in every case, even for 14.2, where the version alone is
        // enough for the newer request.
        EXPECT_EQ(Received("SystemActivatableFeatureGetListRequest").size(), 1u);
        EXPECT_EQ(Received(c.request).size(), 1u);
        EXPECT_EQ(State(SERVICE_INDEX_CFNA), 'E');
        CServiceConfig *config = CServiceConfig::GetInstance();
        // Held to the end of the round, so it is released before the next one reconnects.
        CSingleLock lock(&config->GetLock());
        EXPECT_EQ(config->GetCFNAConfig().GetMaxNumberOfRings(), c.maxRings);
    }
}

TEST_F(ServiceTest, DoNotDisturbIsSentOnlyWhenItChanges)
{
    Connect();
    Enable(Flags({SERVICE_INDEX_DND}));
    LogInAndRead(1);
    ASSERT_FALSE(DNDActive());

    // False here means that there was nothing to send.
    EXPECT_FALSE(m_services.ModifyUserService()) << "nothing changed";
    EXPECT_TRUE(m_services.EnableDND());
    EXPECT_TRUE(DNDActive());
    // Asking for a state that already holds is not answered alike: EnableDND returns true, while
    // DisableDND below returns false. Neither sends anything.
    EXPECT_TRUE(m_services.EnableDND()) << "on already";
    // The modified mark is cleared once the change is sent, without waiting for the server to
    // accept it.
    EXPECT_EQ(CServiceConfig::GetInstance()->GetModifiedMask(), 0u);
    // Makes the counts below reliable: a second change sent by mistake would have arrived before
    // the marker query.
    Flush();
    EXPECT_EQ(Received(kDNDModify).size(), 1u);
    EXPECT_EQ(Received(kDNDGet).size(), 1u) << "an accepted change is not read back";

    EXPECT_TRUE(m_services.DisableDND());
    EXPECT_FALSE(m_services.DisableDND()) << "off already";
    Flush();
    // One change for switching on and one for switching off; the two repeated calls added none.
    EXPECT_EQ(Received(kDNDModify).size(), 2u);
}

TEST_F(ServiceTest, ARefusedChangeIsToldAndReadBack)
{
    Connect();
    // Call forwarding is enabled as well so that there is another service which the read-back
    // could wrongly include.
    Enable(Flags({SERVICE_INDEX_DND, SERVICE_INDEX_CFA}));
    LogInAndRead(1);
    // Has to be in place before the change is sent, or the simulator would accept it.
    m_server->Scenario().ServiceModify().FailService(kDNDModify, "[Error 4410] Not allowed");

    ASSERT_TRUE(m_services.EnableDND());
    // The first query came from the login, the second is the read-back after the refusal.
    ASSERT_TRUE(Eventually([&] { return Received(kDNDGet).size() == 2; }));
    const std::string readBack = Received(kDNDGet).back();
    EXPECT_EQ(readBack.find(kForwardingAlways), std::string::npos) << "only the refused service";
    const std::vector<std::string> responses = m_recorder.Responses();
    // Looked up without waiting: the observers must have been told of the refusal by the time the
    // read-back reaches the server.
    EXPECT_NE(std::find(responses.begin(), responses.end(), "CZRIModifyServices"), responses.end());
    // The read-back answer brings the server's setting back.
    ASSERT_TRUE(Eventually([&] { return !DNDActive(); }));
}

TEST_F(ServiceTest, AChangeThatCannotBeSentWaitsForTheNextSession)
{
    Enable(Flags({SERVICE_INDEX_DND}));
    // Set by hand, because no login has reported a version yet.
    m_services.SetZRIManager(&m_zri);
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        CSingleLock lock(&config->GetLock());
        config->GetSRConfig().SetPhoneNumberEntry("", "0791112233", true, true);
        // Storing the entry and marking the list are separate steps; the mark is what
        // ModifyUserService has to find and keep.
        config->SetModified(SERVICE_MODIFIED_SR_LIST);
    }
    // Reads the entry's own flag, kept apart from the mask: both must survive a failed send and
    // both must be cleared by a successful one.
    const auto unsent = [&] {
        CSingleLock lock(&config->GetLock());
        return config->GetSRConfig().GetPhoneNumberList().at(0).IsUnsentAddition();
    };
    // No connection: nothing is lost.
    EXPECT_FALSE(m_services.ModifyUserService());
    EXPECT_EQ(config->GetModifiedMask(), SERVICE_MODIFIED_SR_LIST);
    EXPECT_TRUE(unsent());

    Connect();
    LogInAndRead(1);
    // True shows that the change was still pending after the login and the reading of the
    // services, neither of which may drop it.
    EXPECT_TRUE(m_services.ModifyUserService());
    EXPECT_EQ(config->GetModifiedMask(), 0u);
    EXPECT_FALSE(unsent());
    EXPECT_TRUE(m_server->WaitForReceived("0791112233"));
}

TEST_F(ServiceTest, TheEndOfTheSessionResetsTheServices)
{
    const struct {
        const char *name;
        std::function<void(CSessionController &)> end;
    } cases[] = {
        {"logout", [](CSessionController &session) { session.LogoutAll(); }},
        {"login time-out", [](CSessionController &session) { session.MarkLoginTimeout(); }},
    };
    // Connected once for both cases, so the second also shows that a new login on the same
    // connection reads the services again after a reset.
    Connect();
    Enable(Flags({SERVICE_INDEX_DND}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int changesBefore = m_recorder.Changes();
        LogInAndRead(changesBefore + 1);
        ASSERT_EQ(State(SERVICE_INDEX_DND), 'E');
        // A change left unsent when the session ends. It is dropped with the reset, unlike one
        // made before a session starts, which waits for it.
        CServiceConfig::GetInstance()->SetModified(SERVICE_MODIFIED_CFA);
        c.end(m_controller);
        // Checked with no wait, so the reset has to be finished when the call that ends the
        // session returns.
        EXPECT_EQ(State(SERVICE_INDEX_DND), 'D');
        EXPECT_EQ(CServiceConfig::GetInstance()->GetModifiedMask(), 0u);
        EXPECT_EQ(m_services.GetServiceModel().GetState(), CServiceModel::kServicesNotRead);
    }
}

TEST_F(ServiceTest, AnywhereIsFollowedByItsLocationsAndPortals)
{
    Connect();
    // Gives one location by its number only. Its description and the portals are not in this
    // answer, so they have to come from the queries that follow.
    m_server->Scenario().Services().SetServiceAnswer(
        "UserCalVoraAnywhereGetRequest",
        "<alertAllLocationsForClickToDialCalls>true</alertAllLocationsForClickToDialCalls>"
        "<phoneNumberTable><colHeading>Phone Number</colHeading><row><col>0791234567</col></row>"
        "</phoneNumberTable>");
    Enable(Flags({SERVICE_INDEX_VY}));
    LogInAndRead(1);
    CServiceConfig *config = CServiceConfig::GetInstance();
    // Returns a copy made under the lock, so the lists can be read while later answers still
    // change the configuration.
    const auto anywhere = [&] {
        CSingleLock lock(&config->GetLock());
        return config->GetVYConfig();
    };
    // The notice awaited above belongs to the first answer; the portals come later and need a wait
    // of their own.
    ASSERT_TRUE(Eventually([&] { return !anywhere().GetPortals().empty(); }));
    EXPECT_EQ(anywhere().GetPortals().at(0).portalName, "Main portal");
    ASSERT_TRUE(
        Eventually([&] { return anywhere().GetLocations().begin()->second.description == "Mobile"; }));
    EXPECT_TRUE(anywhere().IsActive());
}

TEST_F(ServiceTest, SwitchingDoNotDisturbWhileAnswersArriveIsSafe)
{
    Connect();
    Enable(Flags({SERVICE_INDEX_DND, SERVICE_INDEX_CFA, SERVICE_INDEX_SR}));
    LogInAndRead(1);
    // Switches the setting 20 times on and off while the main thread asks for all services, so
    // changes and incoming answers meet on the same records.
    std::thread toggler([&] {
        for (int i = 0; i < 20; ++i) {
            m_services.EnableDND();
            m_services.DisableDND();
        }
    });
    for (int i = 0; i < 10; ++i)
        m_services.RequestAllServices();
    // The thread uses the fixture's controller, so it has to end before the test does.
    toggler.join();
    Flush();
    // One notice from the login and one for each of the ten requests; more are allowed.
    EXPECT_GE(m_recorder.Changes(), 11);
}
