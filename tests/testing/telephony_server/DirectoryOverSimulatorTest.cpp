// The directory commands against the simulator, the way the server process runs them: requests
// filled by the ZRI manager go out on the plain connection socket, and every answer is cut by the
// socket reader and made into its message by the real message factory. Checks the records the
// contact and service controllers would take from each.

#include "connection/K31Socket.h"
#include "connection/SocketReader.h"
#include "core/ServiceConfig.h"
#include "dataprotocol/ZRIAnywhereGetPhoneNumberRequest.h"
#include "dataprotocol/ZRIAnywhereGetPhoneNumberResponse.h"
#include "dataprotocol/ZRIAuthenticationRequest.h"
#include "dataprotocol/ZRIAuthenticationResponse.h"
#include "dataprotocol/ZRIErrorGroupResponse.h"
#include "dataprotocol/ZRIGetSpeedDialRequest.h"
#include "dataprotocol/ZRIGetSpeedDialResponse.h"
#include "dataprotocol/ZRIGroupDirectoryRequest.h"
#include "dataprotocol/ZRIGroupDirectoryResponse.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalRequest.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalResponse.h"
#include "dataprotocol/ZRILDAPDirectoryRequest.h"
#include "dataprotocol/ZRILDAPDirectoryResponse.h"
#include "dataprotocol/ZRILoginRequest.h"
#include "dataprotocol/ZRILoginResponse14sp4.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetRequest.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetResponse.h"
#include "dataprotocol/ZRIUserCallLogsClearRequest.h"
#include "dataprotocol/ZRIUserCallLogsRequest.h"
#include "dataprotocol/ZRIUserCallLogsResponse.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsRequest.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsResponse.h"
#include "core/ContactList.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include <netdb.h>

using testing_telephony::SAccount;
using testing_telephony::TelephonyServer;

namespace {

// Keeps the order of the entries, so comparing the ids checks both which calls a list holds and
// their sequence.
std::vector<std::string> Ids(const std::vector<SCallLogEntry> &entries)
{
    std::vector<std::string> ids;
    for (const SCallLogEntry &entry : entries)
        ids.push_back(entry.callLogId);
    return ids;
}

// A test adjusts m_account, calls Login, then has m_zri fill requests that Exchange sends and
// reads back one at a time. The simulator is built from the account inside Login, so changes to
// the account belong before that call. Members are destroyed in reverse order, which lets the
// reader and socket go before the server they talk to.
class DirectoryOverSimulatorTest : public testing_support::StateRootTest {
protected:
    void TearDown() override
    {
        m_socket.Close();
        m_reader.Stop();
        // These four values are global to the process and get filled in by the login and later
        // answers. Left set, they would leak into the next test; the call log test, for one,
        // relies on starting with no software version.
        SetGroupId("");
        SetServiceProviderId("");
        SetServerVersionValue("");
        SetServerSoftwareVersion("");
        StateRootTest::TearDown();
    }

    // Starts the simulator with the account and logs in over a plain connection.
    void Login()
    {
        m_server = std::make_unique<TelephonyServer>(m_account);
        // The port is asked of the simulator instead of being fixed here.
        const std::string port = std::to_string(m_server->Port());
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *address = nullptr;
        ASSERT_EQ(getaddrinfo("127.0.0.1", port.c_str(), &hints, &address), 0);
        const int opened = m_socket.Open(address, "127.0.0.1", port);
        // Freed before the result is checked, so a failed open does not leak the address list.
        freeaddrinfo(address);
        ASSERT_EQ(opened, 0);
        m_reader.Start(&m_socket, nullptr);

        // The session id is set before the first request is prepared, so the whole exchange
        // belongs to one session.
        m_zri.SetSessionId("127,0,0,1,42");
        CZRIAuthenticationRequest authentication;
        ASSERT_TRUE(m_zri.PrepareAuthenticationRequest(authentication, m_account.user));
        // Login takes two round trips. The first answer brings the server's version and a nonce;
        // the version is handed to the manager before the login request is prepared, and the nonce
        // goes into that request together with the password.
        const auto challenge = Exchange<CZRIAuthenticationResponse>(authentication);
        ASSERT_NE(challenge, nullptr);
        m_zri.SetServerVersion(challenge->GetVersion(), false);
        CZRILoginRequest login;
        ASSERT_TRUE(
            m_zri.PrepareLoginRequest(login, m_account.user, m_account.password, challenge->GetNonce()));
        ASSERT_NE(Exchange<CZRILoginResponse14sp4>(login), nullptr);
        // Asks the simulator as well, so the login is confirmed from both ends.
        ASSERT_TRUE(m_server->Scenario().IsLoggedIn());
    }

    // Sends the request and reads the next received document through the factory: the message,
    // when it is of the class expected, else null (a failed expectation unless `Answer` is void).
    template <typename Answer> std::unique_ptr<Answer> Exchange(CGenericMessage &request)
    {
        std::string text;
        request.ToString(text);
        EXPECT_FALSE(text.empty());
        // Write returns 0 on success. One request is followed by one read, so an answer left
        // unread would be taken for the reply to the next request.
        EXPECT_EQ(m_socket.Write(text), 0);
        std::unique_ptr<CGenericMessage> message;
        EXPECT_GE(m_reader.ReadMessage(message), 0);
        // The factory picks the class from the document received, and the cast checks that choice.
        // With no message at all the cast gives null too, and the text below tells the two cases
        // apart.
        auto *answer = dynamic_cast<Answer *>(message.get());
        EXPECT_NE(answer, nullptr) << "expected " << typeid(Answer).name() << ", got "
                                   << (message ? message->GetCommandName() : "no message");
        // Ownership moves to the returned pointer only when the cast worked; otherwise `message`
        // still owns the object and deletes it on return.
        if (answer)
            message.release();
        return std::unique_ptr<Answer>(answer);
    }

    // The three call log lists of the basic request.
    std::vector<std::vector<std::string>> BasicCallLogIds()
    {
        // The lists come back as placed, received, missed. Without an answer the result has no
        // lists at all, which differs from three empty ones, so a failed exchange cannot pass for
        // a cleared log.
        CZRIUserCallLogsRequest request;
        EXPECT_TRUE(m_zri.PrepareCallLogsRequest(request, m_account.user));
        const auto answer = Exchange<CZRIUserCallLogsResponse>(request);
        if (!answer)
            return {};
        return {Ids(answer->GetPlacedCalls()), Ids(answer->GetReceivedCalls()),
                Ids(answer->GetMissedCalls())};
    }

    SAccount m_account;
    std::unique_ptr<TelephonyServer> m_server;
    K31Socket m_socket;
    CSocketReader m_reader;
    CZRIManager m_zri;
};

TEST_F(DirectoryOverSimulatorTest, GroupDirectoryAtUserLevelThenAtGroupLevel)
{
    // Joins the account's two default entries as the third. The name holds an e with diaeresis and
    // an ampersand, which XML must escape; the department holds a euro sign, which ISO-8859-1
    // lacks.
    m_account.directory.groupDirectory.push_back({"Zo\xC3\xAB R&D", "5553", "", "", "", "R&D \xE2\x82\xAC"});
    Login();

    CZRIGroupDirectoryRequest userLevel;
    // The last argument chooses the level: true asks as the user, false, further down, asks for
    // the group.
    ASSERT_TRUE(m_zri.PrepareGroupDirectoryRequest(userLevel, m_account.user, true));
    const auto answer = Exchange<CZRIGroupDirectoryResponse>(userLevel);
    ASSERT_NE(answer, nullptr);
    ASSERT_FALSE(answer->IsTableMissing());
    CContactList list;
    answer->GetContacts(&list);
    ASSERT_EQ(list.GetCount(), 3u);
    const CContactDetails &ann = *list.GetAt(0);
    EXPECT_EQ(ann.GetName(), u"Ann Smith");
    EXPECT_EQ(ann.GetPhoneNumber(), "5551");
    EXPECT_EQ(ann.GetExtension(), "51");
    EXPECT_EQ(ann.GetMobile(), "0791111111");
    EXPECT_EQ(ann.GetEmailAddress(), "ann@example.com");
    EXPECT_EQ(ann.GetDepartment(), u"Sales");
    // An entry without a mobile number gives an empty string.
    EXPECT_EQ(list.GetAt(1)->GetMobile(), "");
    EXPECT_EQ(list.GetAt(2)->GetName(), u"Zo\u00EB R&D");     // crossed the wire in ISO-8859-1
    EXPECT_EQ(list.GetAt(2)->GetDepartment(), u"R&D \u20AC"); // beyond Latin-1: a reference

    // A server that refuses the user-level command: the error-group answer makes the contact
    // controller ask at the group level, with the login's ids.
    m_server->Scenario().FailNext("UserPhoneDirectoryGetListRequest",
                                  "[Error 6004] ZRI XML Request validation error");
    CZRIGroupDirectoryRequest refused;
    ASSERT_TRUE(m_zri.PrepareGroupDirectoryRequest(refused, m_account.user, true));
    ASSERT_NE(Exchange<CZRIErrorGroupResponse>(refused), nullptr);
    CZRIGroupDirectoryRequest groupLevel;
    ASSERT_TRUE(m_zri.PrepareGroupDirectoryRequest(groupLevel, m_account.user, false));
    const auto group = Exchange<CZRIGroupDirectoryResponse>(groupLevel);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetRows().size(), 3u);
    // GetRows gives the entries as the answer lists them, without a contact list in between; the
    // second row is the second default entry.
    EXPECT_EQ(group->GetRows()[1].number, "5552");
    // The test never passes a group id, so finding it in what the simulator received shows that
    // the manager filled it in from the login.
    EXPECT_TRUE(m_server->WaitForReceived("<groupId>Group1</groupId>"));
}

TEST_F(DirectoryOverSimulatorTest, CallLogsInEachFormAndClearing)
{
    // Set before Login, as the simulator is built with it. The client does not know this value
    // until it asks for it in the second pass below.
    m_account.softwareVersion = "17sp4";
    Login();

    // The default account has one call of each kind, which the clearing further down counts on.
    EXPECT_EQ(BasicCallLogIds(), (std::vector<std::vector<std::string>>{{"p1"}, {"r1"}, {"m1"}}));

    // Release 17: the 16 form until the software version says 17sp4.
    for (const bool is17sp4 : {false, true}) {
        if (is17sp4) {
            CZRISystemSoftwareVersionGetRequest version;
            ASSERT_TRUE(m_zri.PrepareSoftwareVersionRequest(version));
            // Nothing here stores the version: taking in the answer sets the global value that the
            // next line checks, and the enhanced request of this pass depends on it.
            ASSERT_NE(Exchange<CZRISystemSoftwareVersionGetResponse>(version), nullptr);
            ASSERT_EQ(GetServerSoftwareVersion(), "17sp4");
        }
        CZRIUserEnhancedCallLogsRequest request;
        ASSERT_TRUE(m_zri.PrepareEnhancedCallLogsRequest(request, m_account.user));
        const auto answer = Exchange<CZRIUserEnhancedCallLogsResponse>(request);
        ASSERT_NE(answer, nullptr);
        EXPECT_FALSE(answer->IsRejected());
        ASSERT_EQ(answer->GetPlacedCalls().size(), 1u) << is17sp4;
        ASSERT_EQ(answer->GetReceivedCalls().size(), 1u) << is17sp4;
        ASSERT_EQ(answer->GetMissedCalls().size(), 1u) << is17sp4;
        const SCallLogEntry &placed = answer->GetPlacedCalls()[0];
        const SCallLogEntry &missed = answer->GetMissedCalls()[0];
        // The flag shows which form was answered: false in the first pass, true once the version
        // is known.
        EXPECT_EQ(placed.isEnhanced, is17sp4);
        EXPECT_EQ(placed.phoneNumber, "5551");
        EXPECT_EQ(placed.name, u"Ann Smith");
        EXPECT_EQ(answer->GetReceivedCalls()[0].name, u"Bo Jones");
        if (is17sp4) {
            // A call of 90,000 milliseconds reads as 00:01:30, and the received one below, of
            // 3,000, as 00:00:03.
            EXPECT_EQ(placed.duration, "00:01:30"); // epoch milliseconds on the wire
            EXPECT_EQ(answer->GetReceivedCalls()[0].duration, "00:00:03");
            EXPECT_EQ(missed.name, u"Private"); // an anonymous caller
            EXPECT_EQ(missed.phoneNumber, "Private");
            // The missed call has no length, which gives an empty string and not 00:00:00.
            EXPECT_EQ(missed.duration, "");
        } else {
            // The earlier form carries no duration, and the anonymous caller's name stays empty
            // instead of becoming "Private".
            EXPECT_EQ(placed.duration, "");
            EXPECT_EQ(missed.name, u"");
        }
    }

    // Clearing answers with no message; the next list no longer holds what was cleared.
    CZRIUserCallLogsClearRequest clear;
    // False means that just the listed ids go: m1 from the missed calls and p1 from the placed
    // ones. The empty list leaves the received calls alone. The double space and the unknown id p9
    // check that neither upsets the clearing.
    ASSERT_TRUE(m_zri.PrepareCallLogsClearRequest(clear, m_account.user, false, "m1", "", "p1  p9"));
    std::string text;
    clear.ToString(text);
    ASSERT_EQ(m_socket.Write(text), 0);
    // Exchange does not fit here, because it counts a missing message as a failure. The answer
    // must still be read, or the next request would receive it.
    std::unique_ptr<CGenericMessage> none;
    EXPECT_GE(m_reader.ReadMessage(none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(BasicCallLogIds(), (std::vector<std::vector<std::string>>{{}, {"r1"}, {}}));

    CZRIUserCallLogsClearRequest clearAll;
    // True clears the whole log, so the id lists stay empty.
    ASSERT_TRUE(m_zri.PrepareCallLogsClearRequest(clearAll, m_account.user, true, "", "", ""));
    // Emptied first, so that nothing of the earlier request can be sent again.
    text.clear();
    clearAll.ToString(text);
    ASSERT_EQ(m_socket.Write(text), 0);
    EXPECT_GE(m_reader.ReadMessage(none), 0);
    EXPECT_EQ(BasicCallLogIds(), (std::vector<std::vector<std::string>>{{}, {}, {}}));
}

TEST_F(DirectoryOverSimulatorTest, SpeedDialsLDAPPagesAnywhereAndVoicePortal)
{
    // Added to the account's default location. The one true flag is the one read back below as
    // useDiversionInhibitor.
    m_account.directory.anywhereLocations.push_back(
        {"0441111111", "Home", "5550", false, false, true, false});
    // With one entry a page, the two people matching "smith" need two requests.
    m_account.directory.ldapPageSize = 1;
    Login();

    CZRIGetSpeedDialRequest speedDials;
    ASSERT_TRUE(m_zri.PrepareSpeedDialRequest(speedDials, m_account.user));
    const auto dials = Exchange<CZRIGetSpeedDialResponse>(speedDials);
    ASSERT_NE(dials, nullptr);
    EXPECT_EQ(dials->GetPrefix(), "#");
    CContactList list;
    dials->GetContacts(&list);
    ASSERT_EQ(list.GetCount(), 2u);
    // Two kinds of speed dial, marked 0 and 1, arrive in a single answer and share one list, with
    // kind 0 first.
    EXPECT_EQ(list.GetAt(0)->GetSpeedDialKind(), 0);
    EXPECT_EQ(list.GetAt(0)->GetSpeedCode(), "2");
    EXPECT_EQ(list.GetAt(1)->GetSpeedDialKind(), 1);
    EXPECT_EQ(list.GetAt(1)->GetPrefix(), "#");
    EXPECT_EQ(list.GetAt(1)->GetDescription(), u"Garage");

    // The server LDAP search, page by page as the directory asks while more entries exist.
    std::vector<std::u16string> names;
    bool more = true;
    for (int page = 0; more; ++page) { // no number for the first page, then 1, 2, ...
        // Stops the test if the server keeps reporting more entries. Two pages, 0 and 1, are
        // expected, so the limit is not reached in a good run.
        ASSERT_LE(page, 2);
        CZRILDAPDirectoryRequest ldap;
        ASSERT_TRUE(m_zri.PrepareLDAPDirectoryRequest(ldap, m_account.user, "smith", page, 0));
        const auto answer = Exchange<CZRILDAPDirectoryResponse>(ldap);
        ASSERT_NE(answer, nullptr);
        for (const CQXContact &contact : answer->GetContacts())
            names.push_back(contact.GetAttributeBstr("Name"));
        // In a good run page 0 brings Carl Smith and sets this to true; page 1 brings Dora Smith
        // and sets it to false, which ends the loop.
        more = answer->HasMoreEntries();
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Carl Smith", u"Dora Smith"}));
    // Shows that the second request really asked for page 1 and did not repeat the first.
    EXPECT_TRUE(m_server->WaitForReceived("<page><number>1</number></page>"));

    // Anywhere details: one answer per location, in the settings record's order, an unknown one
    // holding its place.
    CServiceConfig config;
    {
        CSingleLock lock(&config.GetLock());
        CServiceVYConfig &vy = config.GetVYConfig();
        // The numbers are added out of order on purpose, and the last one is unknown to the
        // simulator.
        for (const char *number : {"0791234567", "0441111111", "0449999999"})
            vy.AddLocation(number, SVYLocation(number, "", false, false, false, false, ""));
    }
    CZRIAnywhereGetPhoneNumberRequest anywhere;
    ASSERT_TRUE(m_zri.PrepareAnywhereGetPhoneNumberRequest(anywhere, m_account.user, &config));
    const auto locations = Exchange<CZRIAnywhereGetPhoneNumberResponse>(anywhere);
    ASSERT_NE(locations, nullptr);
    // The record keeps its locations sorted by number, not in the order they were added:
    // 0441111111 (Home), 0449999999 (unknown), 0791234567 (Mobile).
    const std::vector<SVYLocation> details = locations->GetLocations();
    ASSERT_EQ(details.size(), 3u);
    EXPECT_EQ(details[0].description, "Home");
    EXPECT_EQ(details[0].outboundAlternateNumber, "5550");
    EXPECT_TRUE(details[0].useDiversionInhibitor);
    EXPECT_FALSE(details[0].isActive);
    // The unknown number still takes up position 1, with an empty description. Were it dropped,
    // Mobile would move up and its details would be matched to the wrong number.
    EXPECT_EQ(details[1].description, "");
    EXPECT_EQ(details[2].description, "Mobile");
    EXPECT_TRUE(details[2].calvoraCallControl);

    CZRIGroupVoiceMessagingGroupGetVoicePortalRequest portal;
    // Both ids are the global values set by the login, so this request also depends on Login
    // having stored them.
    ASSERT_TRUE(
        m_zri.PrepareVoicePortalRequest(portal, m_account.user, GetServiceProviderId(), GetGroupId()));
    const auto voicePortal = Exchange<CZRIGroupVoiceMessagingGroupGetVoicePortalResponse>(portal);
    ASSERT_NE(voicePortal, nullptr);
    EXPECT_EQ(voicePortal->GetExtension(), "8000");
}

} // namespace
