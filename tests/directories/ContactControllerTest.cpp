// The contact controller after a real KTP registration and ZRI login against the telephony server
// simulator over loopback: its requests go out through the socket manager, the answers come back
// on the reader thread (contact answers as category 3, call logs as category 2 through a stand-in
// of the service model), and a recording sink takes the documents the search threads report.
// A search waits for its directories at most its time-out, as the options set it.

#include "directories/ContactController.h"
#include "testing/support/Deadline.h"
#include "connection/KTPManager.h"
#include "connection/SocketManager.h"
#include "control/CredentialsModel.h"
#include "core/AppDataModelUpdated.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "core/OptionsConfig.h"
#include "core/SessionModelUpdated.h"
#include "core/Subject.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "directories/ContactNotificationSink.h"
#include "directories/DiallingSettings.h"
#include "platform/win/TextConversion.h"
#include "testing/ldap/SlapdServer.h"
#include "testing/login/SimulatorLogin.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/bus/PrivateBus.h"
#include "testing/mapi_loader/OutlookStandIns.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/outlook/OutlookObjectModel.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

using testing_support::Eventually;
using testing_telephony::SAccount;
using testing_telephony::TelephonyServer;

namespace {

constexpr const char *kUserGroupRequest = "UserPhoneDirectoryGetListRequest";
constexpr const char *kGroupLevelRequest = "GroupPhoneDirectoryGetListRequest18";
constexpr const char *kGroupRefusal = "[Error 6004] ZRI XML Request validation error";

struct SReport {
    int kind;
    std::string xml;
    std::thread::id thread;
    LONG requester;
};

// Stands in for the application controller's sink: records what it is told.
class CRecordingSink : public IContactNotificationSink {
public:
    void OnDirectoryResultUtf8(int kind, const std::u16string &xml, LONG requester) override
    {
        std::lock_guard lock(m_lock);
        m_reports.push_back({kind, Utf16ToUtf8(xml), std::this_thread::get_id(), requester});
    }
    void OnDirectoryResult(int, const std::string &, LONG) override {}
    void OnSpeedDialsUnavailable() override
    {
        std::lock_guard lock(m_lock);
        ++m_speedDialsUnavailable;
    }
    std::vector<SReport> Reports()
    {
        std::lock_guard lock(m_lock);
        return m_reports;
    }
    int SpeedDialsUnavailable()
    {
        std::lock_guard lock(m_lock);
        return m_speedDialsUnavailable;
    }

private:
    std::mutex m_lock;
    std::vector<SReport> m_reports;
    int m_speedDialsUnavailable = 0;
};

class CFixedDiallingSettings : public IDiallingSettings {
public:
    std::string national, dialOut;
    int extensionLength = 5;
    std::string GetNationalPrefix() override { return national; }
    std::string GetDialOutPrefix() override { return dialOut; }
    int GetVCardExtnLength() override { return extensionLength; }
};

// Stands in for the service controller and model: call-log answers (category 2) reach the
// observers of subject 5 as update 13.
class CServiceModelStandIn : public IResponseHandler, public CSubject {
public:
    CServiceModelStandIn() : CSubject(5) {}
    bool ProcessResponse(CGenericMessage *message) override
    {
        CAppDataModelUpdated event;
        event.SetUpdateType(13);
        event.SetResponse(message);
        Notify(&event);
        return true;
    }
};

std::size_t Count(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class ContactControllerTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 26);
        OpenLogFile("Contacts_Log.txt");
    }
    void TearDown() override
    {
        // As the application controller stops: the reader thread ends before the directories
        // its handler reaches go away.
        m_socket.Close();
        if (m_controller)
            m_controller->ReleaseDirectories();
        m_controller.reset();
        CloseLogFile();
        SetGroupId("");
        SetServiceProviderId("");
        SetServerVersionValue("");
        SetServerSoftwareVersion("");
        SetActivatableFeature51625Active(false);
    }

    // Registers and logs in, then makes the controller as the application controller would.
    void Start(bool withZri = true)
    {
        m_server = std::make_unique<TelephonyServer>(m_account);
        m_socket.SetOptionsConfig(&m_options);
        m_socket.RegisterResponseHandler(0, &m_answers);
        m_socket.RegisterResponseHandler(2, &m_serviceModel);
        int certificateError = -1;
        ASSERT_TRUE(m_socket.Open(testing_loopback::LoopbackAddress(m_server->Port()).Get(), "127.0.0.1",
                                  std::to_string(m_server->Port()), certificateError));
        const testing_login::SLoginParts parts{m_socket, m_ktp, m_zri, m_answers};
        ASSERT_TRUE(testing_login::Register(parts, m_account.user, m_account.password).registered);
        ASSERT_TRUE(testing_login::Login(parts, m_account.user, m_account.password));
        ASSERT_EQ(m_answers.Next().name.rfind("LoginResponse", 0), 0u);
        SetServerSoftwareVersion("17sp4"); // as the answer to the software-version query sets it

        m_controller = std::make_unique<CContactController>();
        m_controller->SetSocketManager(&m_socket);
        if (withZri)
            m_controller->SetZRIManager(&m_zri);
        m_controller->AddNotificationSink(&m_sink);
        m_controller->ConfigureDirectories(m_options, &m_dialling);
        m_session.Attach(m_controller.get());
        m_credentials.Attach(m_controller.get());
        m_serviceModel.Attach(m_controller.get());
        m_credentials.SetUserId(m_account.user, true);
        SessionChange(1, 2); // ZRI logged in
    }

    void SessionChange(int updateType, int state)
    {
        CSessionModelUpdated event;
        event.SetUpdateType(updateType);
        event.SetState(state);
        m_session.Notify(&event);
    }

    // Starts a search once every earlier one has been answered and returns the document it
    // reports (the test fails when none comes).
    SReport Search(int directory, const std::u16string &text = u"", DWORD timeout = 30000, LONG requester = 0)
    {
        EXPECT_TRUE(Eventually([&] { return !m_controller->IsSearching(); }));
        const std::size_t before = m_sink.Reports().size();
        EXPECT_TRUE(m_controller->StartSearch(text, directory, timeout, requester));
        EXPECT_TRUE(Eventually([&] { return m_sink.Reports().size() > before; }));
        const std::vector<SReport> reports = m_sink.Reports();
        return reports.size() > before ? reports[before] : SReport{-1, "", {}, 0};
    }

    // A search of the group directory (or a combined one, 5) for `requester` runs and waits for
    // the server's answer to its group directory request, which the simulator holds back until
    // the test answers or refuses it.
    void RunASearchWhoseGroupDirectoryTheServerHolds(LONG requester, int directory = 0,
                                                     const std::u16string &text = u"")
    {
        const std::size_t asked = Requests(kUserGroupRequest);
        m_server->Scenario().SilenceNext(kUserGroupRequest);
        ASSERT_TRUE(m_controller->StartSearch(text, directory, 30000, requester));
        ASSERT_TRUE(Eventually([&] { return Requests(kUserGroupRequest) > asked; }));
    }
    // The server refuses the user-level group directory, as it does for a user it cannot
    // validate at that level.
    void RefuseTheUserLevelGroupDirectory()
    {
        ASSERT_TRUE(m_server->Push(m_server->Scenario().ErrorDocument(kUserGroupRequest, kGroupRefusal)));
    }
    // Answers the held group directory and waits until `count` documents were reported and no
    // search runs or waits.
    void AnswerTheGroupDirectoryAndWaitForReports(std::size_t count)
    {
        ASSERT_TRUE(m_server->AnswerReceived(kUserGroupRequest));
        const auto answered = [&] {
            return m_sink.Reports().size() >= count && !m_controller->IsSearching();
        };
        ASSERT_TRUE(Eventually(answered)) << m_sink.Reports().size() << " of " << count << " reported";
    }
    // Each report as "kind/requester".
    std::vector<std::string> Reported()
    {
        std::vector<std::string> reported;
        for (const SReport &report : m_sink.Reports())
            reported.push_back(std::to_string(report.kind) + "/" + std::to_string(report.requester));
        return reported;
    }

    // How many requests of the command the server received.
    std::size_t Requests(const std::string &command)
    {
        std::size_t count = 0;
        for (const std::string &document : m_server->Received())
            count += Count(document, "xsi:type=\"" + command + "\"");
        return count;
    }

    std::string Log() const { return testing_support::ReadFileText(GetLogFilePath("Contacts_Log.txt")); }

    SAccount m_account;
    std::unique_ptr<TelephonyServer> m_server;
    COptionsConfig m_options;
    testing_login::CAnswerCollector m_answers;
    CServiceModelStandIn m_serviceModel;
    CSocketManager m_socket;
    CKTPManager m_ktp;
    CZRIManager m_zri;
    CSubject m_session{1};
    CCredentialsModel m_credentials;
    CRecordingSink m_sink;
    CFixedDiallingSettings m_dialling;
    std::unique_ptr<CContactController> m_controller;
};

TEST_F(ContactControllerTest, GroupDirectoryIsAskedOnceUntilTheSessionEnds)
{
    Start();
    const SReport report = Search(0);
    EXPECT_EQ(report.kind, 0);
    EXPECT_NE(report.thread, std::this_thread::get_id());
    EXPECT_EQ(Count(report.xml, "<QXGroupDirectory>"), 1u);
    EXPECT_NE(report.xml.find("<FullName>Ann Smith</FullName>"), std::string::npos);
    EXPECT_NE(report.xml.find("<FullName>Bo Jones</FullName>"), std::string::npos);
    EXPECT_EQ(Requests(kUserGroupRequest), 1u);

    EXPECT_EQ(Count(Search(0, u"jones").xml, "<Entry>"), 1u);
    EXPECT_EQ(Requests(kUserGroupRequest), 1u); // filtered locally

    SessionChange(0, 0); // KTP not logged in: the directories are emptied
    SessionChange(1, 2);
    Search(0);
    EXPECT_EQ(Requests(kUserGroupRequest), 2u);
}

TEST_F(ContactControllerTest, PersonalDirectoryAndSpeedDials)
{
    Start();
    const SReport personal = Search(1);
    EXPECT_EQ(personal.kind, 1);
    EXPECT_NE(personal.xml.find("<QXPersonalDirectory>"), std::string::npos);
    EXPECT_NE(personal.xml.find("<FullName>Dentist</FullName>"), std::string::npos);

    const SReport speedDials = Search(2);
    EXPECT_EQ(speedDials.kind, 2);
    EXPECT_NE(speedDials.xml.find("<SpeedDialKey>#10</SpeedDialKey>"), std::string::npos);
    EXPECT_NE(speedDials.xml.find("<SpeedDial8>\n<Entry>"), std::string::npos);
    EXPECT_EQ(m_controller->GetSpeedDialCode(), "#");
}

TEST_F(ContactControllerTest, CallHistoryOnAServerThatCanDeleteLogs)
{
    Start();
    const SReport report = Search(4);
    EXPECT_EQ(report.kind, 4);
    EXPECT_EQ(Count(report.xml, "<Entry>"), 3u);
    EXPECT_EQ(Count(report.xml, "<deleteLogEnableFeature>Both</deleteLogEnableFeature>"), 3u);
    EXPECT_NE(report.xml.find("<Duration>00:01:30</Duration>"), std::string::npos);
    EXPECT_NE(report.xml.find("<CallType>DialedCalls</CallType>"), std::string::npos);
    // Every search asks again.
    Search(4);
    EXPECT_EQ(Requests("UserEnhancedCallLogsGetListRequest17sp4"), 2u);
}

TEST_F(ContactControllerTest, CallHistoryOnA14ServerWithoutTheDeleteFeature)
{
    m_account.serverVersion = "14.0";
    Start();
    const SReport report = Search(4);
    EXPECT_EQ(Count(report.xml, "<Entry>"), 3u);
    EXPECT_EQ(report.xml.find("deleteLogEnableFeature"), std::string::npos);
    EXPECT_EQ(report.xml.find("callLogId"), std::string::npos);
}

TEST_F(ContactControllerTest, AnUnreadableEnhancedCallLogAnswerBringsOneBasicRequest)
{
    Start();
    m_server->Scenario().FailNext("UserEnhancedCallLogsGetListRequest17sp4", "[Error 4000] failed");
    const SReport report = Search(4);
    EXPECT_EQ(Count(report.xml, "<Entry>"), 3u);
    EXPECT_EQ(report.xml.find("<DBSEntry>"), std::string::npos); // basic entries
    EXPECT_EQ(Requests("UserBasicCallLogsGetListRequest14sp4"), 1u);
}

TEST_F(ContactControllerTest, CombinedSearchListsGroupBeforePersonalAndKeepsDuplicates)
{
    m_account.directory.personalList.push_back({"Ann Smith", "5551"});
    Start();
    const SReport report = Search(5, u"ann");
    EXPECT_EQ(report.kind, 5);
    EXPECT_NE(report.xml.find("<SearchResults>"), std::string::npos);
    EXPECT_EQ(Count(report.xml, "<FullName>Ann Smith</FullName>"), 2u);
    EXPECT_EQ(report.xml.find("Search timeout exceeded"), std::string::npos);
}

// A directory that never answers ends the search at the time-out the options set, however short:
// the page holds what the others found and the partial-results notice.
TEST_F(ContactControllerTest, ADirectoryThatNeverAnswersGivesThePartialResultsNoticeAtTheSearchTimeOut)
{
    Start();
    m_server->Scenario().SilenceNext("UserPersonalPhoneListGetListRequest");
    // Far below the prompt bound the report is awaited within (10 s, scaled).
    const SReport report = Search(5, u"", 1000);
    EXPECT_EQ(Count(report.xml, "<Entry>"), 3u); // two group entries and the notice, last
    const std::string notice =
        "<Entry>\n<Message>Search timeout exceeded. Partial results may be displayed.</Message>\n</Entry>\n"
        "</SearchResults>";
    EXPECT_NE(report.xml.find(notice), std::string::npos);
    EXPECT_NE(Log().find("Directory 1 has timed out and no partial results available"), std::string::npos);
}

// Both speed-dial lists refused: the speed dials are unavailable, and the search that asked for
// them is answered at once with what it has and the partial-results notice, not left without a
// page.
TEST_F(ContactControllerTest, BothSpeedDialListsRefused)
{
    m_account.directory.speedDialsRefused = true;
    Start();
    EXPECT_TRUE(m_controller->StartSearch(u"", 2, 30000, 5));
    EXPECT_TRUE(Eventually([&] { return m_sink.SpeedDialsUnavailable() == 1; }));
    ASSERT_TRUE(Eventually([&] { return !m_sink.Reports().empty(); }));
    const SReport report = m_sink.Reports().front();
    EXPECT_EQ(report.kind, 2);
    EXPECT_EQ(report.requester, 5);
    EXPECT_NE(report.xml.find("Search timeout exceeded"), std::string::npos) << report.xml;
    EXPECT_EQ(report.xml.find("<SpeedDialKey>"), std::string::npos) << report.xml;
    EXPECT_EQ(m_sink.SpeedDialsUnavailable(), 1);
}

// The server refuses the user-level group directory while a search of it waits: the search is
// run again at once for the same requester, asking at the group level; the request after that
// one is user-level again, and so is the first one after a new login.
TEST_F(ContactControllerTest, ARefusedGroupDirectoryIsAskedAgainAtTheGroupLevelForTheSameRequester)
{
    Start();
    RunASearchWhoseGroupDirectoryTheServerHolds(6);
    // The refusal arrives while the search waits: the reader thread cancels it and goes on.
    RefuseTheUserLevelGroupDirectory();
    ASSERT_TRUE(Eventually([&] { return !m_sink.Reports().empty() && !m_controller->IsSearching(); }))
        << "the refused group directory left its search without a page";
    EXPECT_EQ(Reported(), (std::vector<std::string>{"0/6"}));
    EXPECT_EQ(Count(m_sink.Reports().front().xml, "<FullName>"), 2u) << m_sink.Reports().front().xml;
    EXPECT_EQ(Requests(kGroupLevelRequest), 1u);

    SessionChange(0, 5); // login error: the directories are emptied
    SessionChange(1, 2);
    Search(0);
    EXPECT_EQ(Requests(kUserGroupRequest), 2u);
    EXPECT_EQ(Requests(kGroupLevelRequest), 1u);
}

// The server refuses the user-level group directory during a combined search: that search runs
// again with its own text and requester, now asking the group directory at the group level, so
// its client's page holds the group's contacts; no page goes to anyone else.
TEST_F(ContactControllerTest, AGroupDirectoryRefusedDuringACombinedSearchIsAskedAgainForThatSearch)
{
    Start();
    m_server->Scenario().FailNext(kUserGroupRequest, kGroupRefusal);
    ASSERT_TRUE(m_controller->StartSearch(u"ann", 5, 30000, 4));
    ASSERT_TRUE(Eventually([&] { return !m_sink.Reports().empty() && !m_controller->IsSearching(); }));
    ASSERT_EQ(Reported(), (std::vector<std::string>{"5/4"}));
    const std::string xml = m_sink.Reports().front().xml;
    EXPECT_NE(xml.find("<FullName>Ann Smith</FullName>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("Search timeout exceeded"), std::string::npos) << xml;
    EXPECT_EQ(Requests(kUserGroupRequest), 1u);
    EXPECT_EQ(Requests(kGroupLevelRequest), 1u);
}

// The search asked again after the group directory was refused was taken already: it runs
// before the requests that wait, also when as many wait as the bound allows, so its client gets
// its page with the group's contacts.
TEST_F(ContactControllerTest, ARefusedGroupDirectorysSearchIsAskedAgainWhenTheWaitingRequestsAreAtTheirBound)
{
    const struct {
        const char *name;
        int directory;
        const char16_t *text;
    } cases[] = {{"the group directory", 0, u""}, {"a combined search", 5, u"ann"}};
    Start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = m_sink.Reports().size();
        RunASearchWhoseGroupDirectoryTheServerHolds(1, c.directory, c.text);
        std::vector<std::string> expected = {std::to_string(c.directory) + "/1"};
        for (LONG requester = 100; requester < 100 + LONG(CContactController::kWaitingSearchesMax);
             ++requester) {
            ASSERT_TRUE(m_controller->StartSearch(u"", 1, 30000, requester)) << requester;
            expected.push_back("1/" + std::to_string(requester));
        }
        ASSERT_FALSE(m_controller->StartSearch(u"", 1, 30000, 999))
            << "the waiting requests are at their bound";
        RefuseTheUserLevelGroupDirectory();
        const auto answered = [&] {
            return m_sink.Reports().size() >= before + expected.size() && !m_controller->IsSearching();
        };
        ASSERT_TRUE(Eventually(answered)) << m_sink.Reports().size() - before << " of " << expected.size();
        const std::vector<std::string> reported = Reported();
        EXPECT_EQ(std::vector<std::string>(reported.begin() + before, reported.end()), expected);
        const std::string xml = m_sink.Reports()[before].xml;
        EXPECT_NE(xml.find("<FullName>Ann Smith</FullName>"), std::string::npos) << xml;
        EXPECT_EQ(xml.find("Search timeout exceeded"), std::string::npos) << xml;
        SessionChange(0, 5); // a new login: the group directory is asked at the user level again
        SessionChange(1, 2);
    }
}

// One search runs at a time: the requests that come meanwhile wait, and each is answered in its
// turn for its own requester.
TEST_F(ContactControllerTest, RequestsAskedWhileASearchRunsWaitAndAreEachAnsweredForTheirOwnRequester)
{
    Start();
    RunASearchWhoseGroupDirectoryTheServerHolds(1);
    ASSERT_TRUE(m_controller->StartSearch(u"", 1, 30000, 2));
    ASSERT_TRUE(m_controller->StartSearch(u"", 0, 30000, 3));
    ASSERT_TRUE(m_controller->StartSearch(u"ann", 5, 30000, 4));
    ASSERT_TRUE(m_controller->StartSearch(u"", 2, 30000, 0)); // as the log-in asks, for no client
    AnswerTheGroupDirectoryAndWaitForReports(5);
    EXPECT_EQ(Reported(), (std::vector<std::string>{"0/1", "1/2", "0/3", "5/4", "2/0"}));
    for (const SReport &report : m_sink.Reports())
        EXPECT_EQ(report.xml.find("Search timeout exceeded"), std::string::npos) << report.xml;
    EXPECT_NE(m_sink.Reports()[3].xml.find("<FullName>Ann Smith</FullName>"), std::string::npos);
}

// While its requests wait, a client's newer request replaces its own older one of the same kind
// (it shows only the newer page); a request of another kind or of another client is kept.
TEST_F(ContactControllerTest, ANewerWaitingRequestReplacesOnlyTheOlderOneOfItsOwnRequesterAndKind)
{
    Start();
    RunASearchWhoseGroupDirectoryTheServerHolds(1);
    const struct {
        const char16_t *text;
        int directory;
        LONG requester;
    } asked[] = {{u"ann", 5, 2}, {u"", 1, 2}, {u"ann", 5, 3}, {u"bo", 5, 2}, {u"", 0, 1}};
    for (const auto &request : asked)
        ASSERT_TRUE(m_controller->StartSearch(request.text, request.directory, 30000, request.requester));
    AnswerTheGroupDirectoryAndWaitForReports(5);
    // The running search of requester 1 is not replaced; its newer group request waits.
    EXPECT_EQ(Reported(), (std::vector<std::string>{"0/1", "5/2", "1/2", "5/3", "0/1"}));
    const std::vector<SReport> reports = m_sink.Reports();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_NE(reports[1].xml.find("<FullName>Bo Jones</FullName>"), std::string::npos) << reports[1].xml;
    EXPECT_EQ(reports[1].xml.find("Ann Smith"), std::string::npos) << reports[1].xml;
    EXPECT_NE(reports[3].xml.find("<FullName>Ann Smith</FullName>"), std::string::npos) << reports[3].xml;
}

// The waiting requests are bounded: one more is refused at once (its caller answers its client
// with the failure), and every request taken is answered.
TEST_F(ContactControllerTest, PastTheWaitingBoundARequestIsRefusedAndEveryRequestTakenIsAnswered)
{
    Start();
    RunASearchWhoseGroupDirectoryTheServerHolds(1);
    std::vector<std::string> expected = {"0/1"};
    for (LONG requester = 100; requester < 100 + LONG(CContactController::kWaitingSearchesMax); ++requester) {
        ASSERT_TRUE(m_controller->StartSearch(u"", 1, 30000, requester)) << requester;
        expected.push_back("1/" + std::to_string(requester));
    }
    EXPECT_FALSE(m_controller->StartSearch(u"", 1, 30000, 999));
    EXPECT_NE(Log().find("refused"), std::string::npos);
    AnswerTheGroupDirectoryAndWaitForReports(expected.size());
    EXPECT_EQ(Reported(), expected);
    // Once they have run, a request is taken again.
    EXPECT_EQ(Search(1, u"", 30000, 999).requester, 999);
}

// Releasing the directories ends the running search at once (not at its time-out), forgets
// the waiting ones, and refuses every later request: there is no directory left to answer it.
TEST_F(ContactControllerTest, ReleaseEndsTheRunningSearchAtOnceAndRefusesLaterRequests)
{
    Start();
    RunASearchWhoseGroupDirectoryTheServerHolds(0);
    ASSERT_TRUE(m_controller->StartSearch(u"", 1, 30000, 2));
    EXPECT_TRUE(m_controller->IsSearching());
    m_controller->ReleaseDirectories();
    EXPECT_FALSE(m_controller->IsSearching());
    EXPECT_FALSE(m_controller->StartSearch(u"", 1, 30000, 3));
    EXPECT_FALSE(m_controller->IsSearching());
    EXPECT_TRUE(m_sink.Reports().empty());
}

TEST_F(ContactControllerTest, WithoutAZRIManagerNothingIsSentAndTheSearchReportsPartialResults)
{
    Start(false);
    const SReport report = Search(1, u"", 0);
    EXPECT_NE(Log().find("No OSS/ZRI managers set!"), std::string::npos);
    EXPECT_NE(report.xml.find("<Message>Search timeout exceeded."), std::string::npos);
    EXPECT_EQ(Requests("UserPersonalPhoneListGetListRequest"), 0u);
}

// Right after the call-control login shows LOGGED_IN the data login may still be on its way: a
// search of a server directory waits for it, then asks the server.
TEST_F(ContactControllerTest, ASearchStartedBeforeTheDataLoginEndsWaitsForItThenAsksTheServer)
{
    Start();
    SessionChange(0, 0); // a new session: logged out, logging in, LOGGED_IN
    SessionChange(0, 1);
    SessionChange(0, 2);
    const std::size_t before = m_sink.Reports().size();
    ASSERT_TRUE(m_controller->StartSearch(u"", 0, 30000, 0));
    ASSERT_TRUE(Eventually([&] { return Log().find("Waiting for the data login") != std::string::npos; }));
    EXPECT_EQ(Requests(kUserGroupRequest), 0u);
    SessionChange(1, 2);
    ASSERT_TRUE(Eventually([&] { return m_sink.Reports().size() > before; }));
    const std::string xml = m_sink.Reports()[before].xml;
    EXPECT_EQ(Count(xml, "<FullName>"), 2u) << xml;
    EXPECT_EQ(xml.find("Search timeout exceeded"), std::string::npos) << xml;
    EXPECT_EQ(Requests(kUserGroupRequest), 1u);
}

// A server directory's request needs the data session; without it nothing is sent and the search
// reports the partial-results notice as soon as there is nothing left to wait for, never at the
// end of its time-out.
TEST_F(ContactControllerTest, WithoutTheDataSessionASearchReportsPartialResultsAtOnce)
{
    const struct {
        const char *name;
        std::vector<int> ktpStates; // the call-control session's states before the search
        DWORD timeout;
    } cases[] = {
        {"the data login does not come within the search's time-out", {0, 1, 2}, 200},
        {"the session has ended", {5}, 30000},
    };
    Start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int state : c.ktpStates)
            SessionChange(0, state);
        const SReport report = Search(0, u"", c.timeout);
        EXPECT_NE(report.xml.find("Search timeout exceeded"), std::string::npos) << report.xml;
        EXPECT_EQ(Requests(kUserGroupRequest), 0u);
    }
}

TEST_F(ContactControllerTest, ServerLDAPDirectoryIsReadPageByPage)
{
    Start();
    const SReport report = Search(6);
    EXPECT_EQ(report.kind, 6);
    EXPECT_EQ(Count(report.xml, "<Entry>"), 3u);
    for (const char *name : {"Carl Smith", "Dora Smith", "Eve Miller"})
        EXPECT_NE(report.xml.find(std::string("<Name>") + name + "</Name>"), std::string::npos) << name;
    EXPECT_EQ(Requests("UserLDAPIntegrationGetDirectoryListRequest"), 2u);
}

TEST_F(ContactControllerTest, ASearchOfADirectoryNotBuiltInReportsNothing)
{
    Start();
    EXPECT_TRUE(m_controller->StartSearch(u"", 7, 30000, 0));
    EXPECT_TRUE(m_controller->StartSearch(u"", 3, 30000, 0));
    EXPECT_TRUE(Eventually([&] { return Count(Log(), "Searching contacts for") == 2; }));
    m_controller->ReleaseDirectories();
    EXPECT_TRUE(m_sink.Reports().empty());
    EXPECT_TRUE(m_controller->IsOutlookDirectoryLoaded());
}

// The direct LDAP directory (LDAPConnectionType 1) in the combined search, against a slapd.
class ContactControllerLDAPTest : public ContactControllerTest {
protected:
    void UseDirectLDAP(const testing_ldap::CSlapdServer &server, const std::string &base)
    {
        COptionsLDAPConfig &ldap = m_options.GetLDAPConfig();
        ldap.SetConnectionType(1);
        ldap.SetDirectoryName("127.0.0.1");
        ldap.SetDirectoryPort(server.Port());
        ldap.SetSearchBase(base);
        ldap.SetRecursiveSearch(1);
        ldap.SetSearchFilter("(objectClass=person)");
        ldap.ClearAttributeList();
        ldap.AddAttributeMapping("cn", "FullName");
        ldap.AddAttributeMapping("telephoneNumber", "BusinessPhone");
    }
    // Generous: the LDAP search of ten thousand people must end within it, also under a sanitizer.
    static constexpr DWORD kLDAPTimeout = 120000;
};

TEST_F(ContactControllerLDAPTest, CombinedSearchListsGroupPersonalThenLDAPEntries)
{
    testing_ldap::CSlapdServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    UseDirectLDAP(server, testing_ldap::CSlapdServer::kPeople);
    m_account.directory.personalList.push_back({"Ann Smith", "5551"});
    Start();
    const SReport report = Search(5, u"ann", kLDAPTimeout);
    // Group and personal both hold an Ann Smith; so does the LDAP directory, later.
    const std::size_t group = report.xml.find("<FullName>Ann Smith</FullName>");
    const std::size_t personal = report.xml.find("<FullName>Ann Smith</FullName>", group + 1);
    const std::size_t ldap = report.xml.find("<FullName>Ann Baker</FullName>");
    ASSERT_NE(personal, std::string::npos);
    ASSERT_NE(ldap, std::string::npos);
    EXPECT_NE(report.xml.find("<Department>Sales</Department>"), std::string::npos);
    EXPECT_LT(report.xml.find("<Department>Sales</Department>"), personal); // the group's entry comes first
    EXPECT_LT(personal, ldap);
    EXPECT_NE(report.xml.find("<BusinessPhone>100,200</BusinessPhone>"), std::string::npos);
    EXPECT_EQ(Count(report.xml, "<Entry>"), 2u + 30u); // both Ann Smiths, every Ann, Joanna and Hannah
}

// The LDAP server stops answering during one client's combined search: that search reports at its
// own short time-out with the partial-results notice, and the search
// that waited behind it asks the LDAP server itself and lists its own entries once the server
// answers again.
TEST_F(ContactControllerLDAPTest, ASearchWaitingBehindAnLDAPTimeOutListsItsOwnLDAPEntries)
{
    testing_ldap::CSlapdServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    UseDirectLDAP(server, testing_ldap::CSlapdServer::kPeople);
    Start();
    server.Pause(); // connections are taken, nothing is answered
    ASSERT_TRUE(m_controller->StartSearch(u"carol", 5, 1000, 1));
    ASSERT_TRUE(m_controller->StartSearch(u"bob", 5, kLDAPTimeout, 2));
    // The bound is far below 100 s, however slow the run.
    ASSERT_TRUE(Eventually([&] { return !m_sink.Reports().empty(); }, std::chrono::seconds(20)))
        << "the 1 s time-out was not honoured";
    const SReport timedOut = m_sink.Reports().front();
    EXPECT_EQ(timedOut.requester, 1);
    EXPECT_NE(timedOut.xml.find("Search timeout exceeded"), std::string::npos) << timedOut.xml;
    EXPECT_EQ(timedOut.xml.find("<FullName>Carol "), std::string::npos) << timedOut.xml;

    server.Resume();
    ASSERT_TRUE(
        Eventually([&] { return m_sink.Reports().size() == 2; }, std::chrono::milliseconds(kLDAPTimeout)));
    const SReport waited = m_sink.Reports()[1];
    EXPECT_EQ(waited.requester, 2);
    EXPECT_EQ(Count(waited.xml, "<FullName>Bob "), 10u) << waited.xml; // Bob of each of the ten last names
    EXPECT_EQ(waited.xml.find("Search timeout exceeded"), std::string::npos) << waited.xml;
}

TEST_F(ContactControllerLDAPTest, SizeLimitOfTheLDAPSearchEndsTheDocumentWithItsNotice)
{
    testing_ldap::SSlapdOptions options;
    options.sizeLimit = 20000;
    options.bulkPeople = 10050;
    testing_ldap::CSlapdServer server(options);
    ASSERT_TRUE(server.Running()) << server.Log();
    UseDirectLDAP(server, testing_ldap::CSlapdServer::kBulk);
    Start();
    ASSERT_TRUE(m_controller->StartSearch(u"Bulk", 5, kLDAPTimeout, 0));
    ASSERT_TRUE(Eventually([&] { return !m_sink.Reports().empty(); }, std::chrono::milliseconds(kLDAPTimeout)));
    const SReport report = m_sink.Reports().front();
    const std::string notice = ResourceLoader::GetString(315);
    ASSERT_FALSE(notice.empty());
    const std::size_t at = report.xml.find(notice);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, report.xml.rfind("<FullName>Bulk Person"));
    EXPECT_EQ(report.xml.find("Search timeout exceeded"), std::string::npos);
}

// The Outlook directory (olIntegration on) reading the MAPI contact loader stand-in, a local
// server of its own on a private session bus.
class ContactControllerOutlookTest : public ContactControllerTest {
protected:
    void SetUp() override
    {
        ContactControllerTest::SetUp();
        ASSERT_TRUE(testing_bus::StartPrivateSessionBus());
        CoInitialize(nullptr);
        EnableLocalServers();
        ASSERT_EQ(testing_outlook::RegisterLoaderStandIn(), S_OK);
        ASSERT_EQ(testing_outlook::RegisterOutlookStandIn(), S_OK);
        m_options.GetOLConfig().SetOLIntegration(true);
        m_options.GetOLConfig().SetRetrieveAllFolders(false);
    }
    void TearDown() override
    {
        ContactControllerTest::TearDown();
        CoUninitialize();
    }
};

TEST_F(ContactControllerOutlookTest, AnEmptyRequestLoadsTheOutlookContactsWhichACombinedSearchListsAfterTheGroup)
{
    testing_outlook::WriteContacts({testing_outlook::Contact("Ann Outlook", "01", {"", "0791234567"}),
                                    testing_outlook::Contact("Cy Elsewhere", "02", {}, false)});
    Start();
    EXPECT_FALSE(m_controller->IsOutlookDirectoryLoaded());
    EXPECT_TRUE(m_controller->FindOutlookContactsByNumber("0791234567").empty()) << "nothing before the load";

    EXPECT_EQ(Search(0).kind, 0);
    const auto records = [] { return testing_outlook::LoaderFiles().Records(); };
    // Starting the loader's process and loading take their time on a busy machine.
    constexpr std::chrono::seconds kLoad(60);
    ASSERT_TRUE(Eventually([&] { return !records().empty(); }, kLoad)) << Log();
    EXPECT_EQ(records().front(), "LoadContacts -1") << "olRetrieveAllFolders off: the default folders only";
    ASSERT_TRUE(Eventually([&] { return m_controller->IsOutlookDirectoryLoaded(); }, kLoad));

    const SReport report = Search(5, u"ann");
    const std::size_t group = report.xml.find("<FullName>Ann Smith</FullName>");
    const std::size_t outlook = report.xml.find("<FullName>Ann Outlook</FullName>");
    ASSERT_NE(group, std::string::npos);
    ASSERT_NE(outlook, std::string::npos);
    EXPECT_LT(group, outlook);
    EXPECT_EQ(report.xml.find("Cy Elsewhere"), std::string::npos);

    const std::vector<CQXContact> callers = m_controller->FindOutlookContactsByNumber("0791234567");
    ASSERT_EQ(callers.size(), 1u);
    EXPECT_EQ(callers[0].GetAttributeBstr("EntryID"), u"01");
    // Outlook runs meanwhile, as it does while the user works in it (a stand-in whose last client
    // has gone ends).
    CComPtr<IUnknown> runningOutlook;
    ASSERT_EQ(CoCreateInstance(CLSID_OutlookApplication, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&runningOutlook)),
              S_OK);
    EXPECT_EQ(m_controller->DisplayOutlookContact(u"01", u"00AA"), 1);
    m_controller->AddVCard(u"New Caller", "0790000000");
    const std::vector<std::string> outlookRecords = testing_outlook::OutlookFiles().Records();
    EXPECT_NE(std::find(outlookRecords.begin(), outlookRecords.end(), "Activate 01"), outlookRecords.end());
    EXPECT_NE(std::find(outlookRecords.begin(), outlookRecords.end(),
                        "Activate new unsaved FullName=New Caller BusinessTelephoneNumber=0790000000"),
              outlookRecords.end());
}

} // namespace
