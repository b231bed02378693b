// Directory pages when several clients ask at once, against a directory of 10,000 people: the
// server runs one directory search at a time, a request that comes meanwhile waits for its turn,
// and each page is announced with the cookie of the request it answers, in a file of that
// client's own, so that another client's later search cannot replace it before its client has
// read it. A request the server will not carry out fails; one it takes always gets its page.

#include "testing/server_program/ServerProcessFixture.h"

#include "directories/ContactController.h"

#include "platform/win/Bstr.h"
#include "testing/support/StateRootFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace server_process_e2e {
namespace {

constexpr int kPeople = 10000;
// The server's group directory request; its first answer is what the first search waits for.
constexpr const char *kGroupRequest = "UserPhoneDirectoryGetListRequest";
// The log-in's own search, of the speed dials (for no client).
constexpr const char *kSpeedDialRequest = "UserSpeedDial8GetListRequest";
// How the server refuses the user-level group directory (it then asks at the group level).
constexpr const char *kGroupRefusal = "[Error 6004] ZRI XML Request validation error";

// "Person 00000" to "Person 09999": a search for "Person 012" finds the hundred people
// "Person 01200" to "Person 01299".
std::string PersonName(int person)
{
    char name[16];
    std::snprintf(name, sizeof name, "Person %05d", person);
    return name;
}

// The people a page's text lists, in order.
Lines PeopleIn(const std::string &text)
{
    static const std::regex person("Person [0-9]{5}");
    Lines people;
    for (std::sregex_iterator it(text.begin(), text.end(), person), end; it != end; ++it)
        people.push_back(it->str());
    return people;
}

// What is wrong with a page of search results for `term`: "" when it lists exactly the hundred
// people whose names start with it.
std::string SearchPageFault(const std::string &term, const std::string &text)
{
    const Lines people = PeopleIn(text);
    for (const std::string &person : people)
        if (person.rfind(term, 0) != 0)
            return "it lists " + person + " for \"" + term + "\"";
    return people.size() == 100
               ? ""
               : "it lists " + std::to_string(people.size()) + " people for \"" + term + "\"";
}

// Whether a call history page's text lists the call log of this id.
bool ListsCallLog(const std::string &text, const std::string &id)
{
    return std::regex_search(text, std::regex("callLogId\\W*" + id + "\\b"));
}

// A page a client showed: its path and its text as the client read it when told of it.
struct SShownPage {
    std::string path, text;
};

std::vector<SShownPage> PagesShownBy(CPeerProcess &client)
{
    std::vector<SShownPage> pages;
    const Lines lines = client.Lines();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind("page ", 0) == 0 && lines[i + 1].rfind("text ", 0) == 0)
            pages.push_back({lines[i].substr(5), lines[i + 1].substr(5)});
    return pages;
}

class DirectoryPagesPerClientTest : public ServerProcessTest {
protected:
    testing_telephony::SAccount Account() const override
    {
        testing_telephony::SAccount account;
        account.directory.groupDirectory.clear();
        for (int person = 0; person < kPeople; ++person)
            account.directory.groupDirectory.push_back(
                {PersonName(person), "55" + std::to_string(100000 + person), "", "", "", "Team"});
        return account;
    }

    // This process logs in; the search the log-in makes (the speed dials, for no client) has
    // announced its page, so the next request finds no search running.
    void LogInAndWaitForTheLoginsPage()
    {
        LogIn();
        ASSERT_TRUE(
            m_client.WaitFor([](const Lines &events) { return !Announced(events, "SpeedDials").empty(); }));
    }

    // The server reports the user's call logs (a capability of the user's profile), which the
    // history requests need; the clients are told of it.
    void ReportCallLogs()
    {
        testing_telephony::SProfileUpdate profile;
        profile.callLogs = true;
        ASSERT_TRUE(m_telephony->Push(testing_telephony::ProfileUpdateDocument(profile)));
        const std::string callLogs = "OnServiceConfigChanged " + std::to_string(keSPMSCallHistory) + "|";
        ASSERT_TRUE(m_client.WaitFor([&](const Lines &events) {
            const Lines states = Starting(events, callLogs);
            return !states.empty() && states.back() != callLogs + std::to_string(keSPSSDisabled);
        }));
    }

    // The announcements of a kind's pages ("SearchResults"), as "OnShowHTML path|cookie".
    static Lines Announced(const Lines &events, const std::string &kind)
    {
        Lines found;
        for (const std::string &event : Starting(events, "OnShowHTML "))
            if (event.find("/" + kind) != std::string::npos)
                found.push_back(event);
        return found;
    }
    static std::string AnnouncedFor(const std::string &announcement)
    {
        return announcement.substr(announcement.rfind('|') + 1);
    }

    // `count` clients in other processes that take their commands as they come; each has its
    // cookie.
    std::vector<CPeerProcess *> StartClients(int count)
    {
        std::vector<CPeerProcess *> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(&StartClient({"input"}));
            EXPECT_TRUE(WaitForLine(*clients.back(), "cookie ", true));
        }
        return clients;
    }
    static std::string CookieOf(CPeerProcess &client)
    {
        const Lines cookie = client.LinesStartingWith("cookie ");
        return cookie.empty() ? "" : cookie.front();
    }
    // The cookies a kind's pages were announced for, in order, once at least `count` were (this
    // process is told of every client's pages).
    Lines AnnouncedCookies(const std::string &kind, std::size_t count) const
    {
        EXPECT_TRUE(
            m_client.WaitFor([&](const Lines &events) { return Announced(events, kind).size() >= count; }));
        Lines cookies;
        for (const std::string &announcement : Announced(m_client.Events(), kind))
            cookies.push_back(AnnouncedFor(announcement));
        return cookies;
    }
    static Lines CookiesOf(const std::vector<CPeerProcess *> &clients)
    {
        Lines cookies;
        for (CPeerProcess *client : clients)
            cookies.push_back(CookieOf(*client));
        return cookies;
    }
    // Waits until the client has shown `count` pages.
    static bool Shows(CPeerProcess &client, std::size_t count)
    {
        return Pumping([&] { return PagesShownBy(client).size() >= count; });
    }

    // Gives each client its command at the same instant, as near as the pipes allow, and waits
    // until every call has returned: each request has reached the server, which has taken it or
    // dropped it.
    void AskAtOnce(const std::vector<CPeerProcess *> &clients, const Lines &commands)
    {
        for (std::size_t i = 0; i < clients.size(); ++i)
            clients[i]->Send(commands[i]);
        for (std::size_t i = 0; i < clients.size(); ++i)
            ASSERT_TRUE(WaitForLine(*clients[i], "done " + commands[i]))
                << commands[i] << ": " << testing::PrintToString(clients[i]->Lines());
    }

    // The first of the clients asks while the simulator holds back the group directory, so that
    // its search is still running when the others ask at once; then the answer comes.
    void AskWhileTheFirstIsHeld(const std::vector<CPeerProcess *> &clients, const Lines &commands)
    {
        m_telephony->Scenario().SilenceNext(kGroupRequest);
        clients[0]->Send(commands[0]);
        ASSERT_TRUE(m_telephony->WaitForReceived(kGroupRequest));
        ASSERT_TRUE(WaitForLine(*clients[0], "done " + commands[0]));
        AskAtOnce({clients.begin() + 1, clients.end()}, {commands.begin() + 1, commands.end()});
        ASSERT_TRUE(m_telephony->AnswerReceived(kGroupRequest));
    }

    // This process asks for the group directory, whose answer the simulator holds back, then as
    // many searches for `term` as may wait, each for a requester of its own; the cookies they go
    // with, in the order asked.
    Lines HoldAGroupRequestAndFillTheWaitingRequests(const std::string &term)
    {
        m_telephony->Scenario().SilenceNext(kGroupRequest);
        EXPECT_EQ(m_client->RequestGroupDirectory(m_client.Cookie()), S_OK);
        EXPECT_TRUE(m_telephony->WaitForReceived(kGroupRequest));
        Lines cookies = {std::to_string(m_client.Cookie())};
        BSTR text = Utf8ToBstr(term);
        const LONG first = m_client.Cookie() + 1000;
        for (LONG requester = first; requester < first + kWaitingBound; ++requester) {
            EXPECT_EQ(m_client->RequestSearch(text, requester), S_OK) << requester;
            cookies.push_back(std::to_string(requester));
        }
        EXPECT_EQ(m_client->RequestSearch(text, first + kWaitingBound), E_FAIL) << "past the bound";
        SysFreeString(text);
        return cookies;
    }
    // Waits until the group page and the search pages of `expected` were announced; their
    // cookies, the group page's first.
    Lines GroupAndSearchPagesAnnounced(const Lines &expected)
    {
        EXPECT_TRUE(m_client.WaitFor([&](const Lines &events) {
            return Announced(events, "GroupDirectory").size() + Announced(events, "SearchResults").size() ==
                   expected.size();
        }));
        Lines announced = AnnouncedCookies("GroupDirectory", 1);
        for (const std::string &cookie : AnnouncedCookies("SearchResults", expected.size() - 1))
            announced.push_back(cookie);
        return announced;
    }

    static constexpr LONG kWaitingBound = LONG(CContactController::kWaitingSearchesMax);
};

// One search runs while four more come: those wait for their turn, and each of the five clients
// is shown a page of its own results.
TEST_F(DirectoryPagesPerClientTest, FiveClientsSearchingAtOnceEachGetTheirOwnPage)
{
    LogInAndWaitForTheLoginsPage();
    const std::vector<CPeerProcess *> clients = StartClients(5);
    const Lines terms = {"Person 011", "Person 021", "Person 031", "Person 041", "Person 051"};
    Lines commands;
    for (const std::string &term : terms)
        commands.push_back("search " + term);
    AskWhileTheFirstIsHeld(clients, commands);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(Shows(*clients[i], 1)) << CookieOf(*clients[i]) << " was shown no page for " << terms[i];
        EXPECT_EQ(SearchPageFault(terms[i], PagesShownBy(*clients[i]).front().text), "")
            << CookieOf(*clients[i]);
    }
    EXPECT_THAT(AnnouncedCookies("SearchResults", clients.size()),
                testing::UnorderedElementsAreArray(CookiesOf(clients)));
}

// The same with the group directory, whose pages are alike: each of the five clients gets it once.
TEST_F(DirectoryPagesPerClientTest, AGroupDirectoryAskedByFiveClientsAtOnceGoesToEachOfThem)
{
    LogInAndWaitForTheLoginsPage();
    const std::vector<CPeerProcess *> clients = StartClients(5);
    AskWhileTheFirstIsHeld(clients, Lines(5, "group"));
    for (CPeerProcess *client : clients) {
        ASSERT_TRUE(Shows(*client, 1)) << CookieOf(*client) << " was shown no page";
        EXPECT_EQ(PeopleIn(PagesShownBy(*client).front().text).size(), static_cast<std::size_t>(kPeople));
    }
    EXPECT_THAT(AnnouncedCookies("GroupDirectory", clients.size()),
                testing::UnorderedElementsAreArray(CookiesOf(clients)));
}

// A client searches the moment its log-in is reported, while the log-in's own speed-dial search
// still waits for the server: the search waits for it and the client gets its page.
TEST_F(DirectoryPagesPerClientTest, AClientSearchingTheMomentLogInIsReportedGetsItsPage)
{
    CPeerProcess &client = *StartClients(1).front();
    m_telephony->Scenario().SilenceNext(kSpeedDialRequest);
    LogIn();
    ASSERT_TRUE(m_telephony->WaitForReceived(kSpeedDialRequest));
    AskAtOnce({&client}, {"search Person 012"});
    ASSERT_TRUE(m_telephony->AnswerReceived(kSpeedDialRequest));
    ASSERT_TRUE(Shows(client, 1)) << "the search asked during the log-in's own was not answered";
    EXPECT_EQ(SearchPageFault("Person 012", PagesShownBy(client).front().text), "");
    EXPECT_TRUE(
        m_client.WaitFor([](const Lines &events) { return !Announced(events, "SpeedDials").empty(); }));
}

// While a search runs, requests wait up to the README's bound (a client's newer request of a
// kind takes its older one's place, so these come from clients of their own). One more is
// refused with a failure at once; every request taken gets its page.
TEST_F(DirectoryPagesPerClientTest, PastTheWaitingBoundARequestFailsAndEveryRequestTakenGetsItsPage)
{
    LogInAndWaitForTheLoginsPage();
    const Lines expected = HoldAGroupRequestAndFillTheWaitingRequests("Person 012");
    ASSERT_TRUE(m_telephony->AnswerReceived(kGroupRequest));
    EXPECT_EQ(GroupAndSearchPagesAnnounced(expected), expected);
}

// The server refuses the user-level group directory while as many requests wait as may: the
// group directory request, taken already, is asked again at the group level ahead of them, never
// refused by the bound, and its client gets its page; so does every request that waits.
TEST_F(DirectoryPagesPerClientTest,
       AGroupDirectoryRefusedWhileTheWaitingRequestsAreAtTheirBoundStillGetsItsPage)
{
    LogInAndWaitForTheLoginsPage();
    const Lines expected = HoldAGroupRequestAndFillTheWaitingRequests("Person 012");
    ASSERT_TRUE(m_telephony->Push(m_telephony->Scenario().ErrorDocument(kGroupRequest, kGroupRefusal)));
    EXPECT_EQ(GroupAndSearchPagesAnnounced(expected), expected);
}

// The server refuses the user-level group directory during a combined search: the client's
// search runs again, asking the group directory at the group level, and the client's page lists
// the group's people it finds.
TEST_F(DirectoryPagesPerClientTest, AGroupDirectoryRefusedDuringACombinedSearchListsTheGroupsPeopleFoundAgain)
{
    LogInAndWaitForTheLoginsPage();
    CPeerProcess &client = *StartClients(1).front();
    m_telephony->Scenario().FailNext(kGroupRequest, kGroupRefusal);
    AskAtOnce({&client}, {"search Person 012"});
    ASSERT_TRUE(Shows(client, 1)) << "the refused group directory left the search without a page";
    const std::string text = PagesShownBy(client).front().text;
    EXPECT_EQ(SearchPageFault("Person 012", text), "");
    EXPECT_EQ(text.find("Search timeout exceeded"), std::string::npos) << text.substr(0, 300);
    EXPECT_EQ(AnnouncedCookies("SearchResults", 1), (Lines{CookieOf(client)}));
}

// A client removes a call log: the history page of every client that shows the history, the
// remover's among them, is made again without it, each for its own client. A client that has
// asked for another page since, one that has gone, and one that never asked are sent nothing.
TEST_F(DirectoryPagesPerClientTest, ARemovalRefreshesTheHistoryOfTheClientsThatShowItAndOfNoOther)
{
    LogInAndWaitForTheLoginsPage();
    ReportCallLogs();
    const std::vector<CPeerProcess *> clients = StartClients(5);
    CPeerProcess &remover = *clients[0], &reader = *clients[1], &searcher = *clients[2],
                 &leaver = *clients[3], &bystander = *clients[4];
    for (CPeerProcess *asker : {&remover, &reader, &searcher, &leaver}) {
        AskAtOnce({asker}, {"history"});
        ASSERT_TRUE(Shows(*asker, 1));
        ASSERT_TRUE(ListsCallLog(PagesShownBy(*asker).back().text, "m1")) << PagesShownBy(*asker).back().text;
    }
    AskAtOnce({&searcher}, {"search Person 012"});
    ASSERT_TRUE(Shows(searcher, 2));
    // The leaver disconnects (it unadvises and lets the object go) and ends.
    leaver.CloseInput();
    ASSERT_EQ(leaver.WaitServingMessages(), 0);

    AskAtOnce({&remover}, {"remove-log missed:m1"});
    for (CPeerProcess *asker : {&remover, &reader}) {
        ASSERT_TRUE(Shows(*asker, 2)) << CookieOf(*asker) << " was not shown its history again";
        const std::string text = PagesShownBy(*asker).back().text;
        EXPECT_FALSE(ListsCallLog(text, "m1")) << CookieOf(*asker) << ": " << text;
        EXPECT_TRUE(ListsCallLog(text, "r1")) << CookieOf(*asker) << ": " << text;
    }
    // Every request the removal queued has been answered once a search asked after it has.
    ASSERT_EQ(m_client->RequestGroupDirectory(m_client.Cookie()), S_OK);
    ASSERT_TRUE(
        m_client.WaitFor([&](const Lines &events) { return !Announced(events, "GroupDirectory").empty(); }));
    EXPECT_EQ(AnnouncedCookies("CallHistory", 6),
              (Lines{CookieOf(remover), CookieOf(reader), CookieOf(searcher), CookieOf(leaver),
                     CookieOf(remover), CookieOf(reader)}));
    EXPECT_EQ(PagesShownBy(searcher).size(), 2u);
    EXPECT_TRUE(PagesShownBy(bystander).empty());
}

// A client that has asked for no page removes a call log: it is shown the history under its own
// cookie, whatever place its events hold at the server (here the one a client that has gone held,
// whose cookie was another), and no other client is shown a page.
TEST_F(DirectoryPagesPerClientTest, ARemoverThatAskedForNoPageIsShownTheHistoryUnderItsOwnCookie)
{
    LogInAndWaitForTheLoginsPage();
    ReportCallLogs();
    CPeerProcess &leaver = *StartClients(1).front();
    leaver.CloseInput();
    ASSERT_EQ(leaver.WaitServingMessages(), 0);
    const std::vector<CPeerProcess *> clients = StartClients(2);
    CPeerProcess &remover = *clients[0], &bystander = *clients[1];

    AskAtOnce({&remover}, {"remove-log missed:m1"});
    EXPECT_EQ(AnnouncedCookies("CallHistory", 1), (Lines{CookieOf(remover)}));
    ASSERT_TRUE(Shows(remover, 1)) << CookieOf(remover) << " was not shown the history it removed from";
    EXPECT_FALSE(ListsCallLog(PagesShownBy(remover).back().text, "m1"));
    EXPECT_TRUE(PagesShownBy(bystander).empty());
}

// Two clients remove call logs at the same instant while another client's search runs: both
// refreshes wait for it, and no history page is left listing either removed entry.
TEST_F(DirectoryPagesPerClientTest, TwoRemovalsAtOnceWhileASearchRunsLeaveNoStaleHistoryPage)
{
    LogInAndWaitForTheLoginsPage();
    ReportCallLogs();
    const std::vector<CPeerProcess *> clients = StartClients(2);
    for (CPeerProcess *client : clients) {
        AskAtOnce({client}, {"history"});
        ASSERT_TRUE(Shows(*client, 1));
    }
    m_telephony->Scenario().SilenceNext(kGroupRequest);
    ASSERT_EQ(m_client->RequestGroupDirectory(m_client.Cookie()), S_OK);
    ASSERT_TRUE(m_telephony->WaitForReceived(kGroupRequest));
    AskAtOnce(clients, {"remove-log missed:m1", "remove-log received:r1"});
    ASSERT_TRUE(m_telephony->AnswerReceived(kGroupRequest));

    for (CPeerProcess *client : clients) {
        ASSERT_TRUE(Shows(*client, 2)) << CookieOf(*client) << " was not shown its history again";
        const std::string text = PagesShownBy(*client).back().text;
        EXPECT_FALSE(ListsCallLog(text, "m1")) << CookieOf(*client) << ": " << text;
        EXPECT_FALSE(ListsCallLog(text, "r1")) << CookieOf(*client) << ": " << text;
        EXPECT_TRUE(ListsCallLog(text, "p1")) << CookieOf(*client) << ": " << text;
    }
    const Lines cookies = CookiesOf(clients);
    EXPECT_EQ(AnnouncedCookies("CallHistory", 4), (Lines{cookies[0], cookies[1], cookies[0], cookies[1]}));
}

// Round after round, four clients search and a fifth asks for the call history at the same
// instant: every request gets its page, and every page a client is told of under its own cookie
// holds its own results when it reads it.
TEST_F(DirectoryPagesPerClientTest, ClientsAskingAtTheSameInstantEachGetOnlyTheirOwnResults)
{
    LogInAndWaitForTheLoginsPage();
    ReportCallLogs();
    const std::vector<CPeerProcess *> clients = StartClients(5);
    // The group directory is loaded first, so that each search takes about as long as the next.
    AskAtOnce({clients[0]}, {"search Person 099"});
    ASSERT_TRUE(Pumping([&] { return PagesShownBy(*clients[0]).size() == 1; }));

    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        const std::size_t announced = Starting(m_client.Events(), "OnShowHTML ").size();
        Lines commands;
        for (int searcher = 1; searcher <= 4; ++searcher)
            commands.push_back("search Person 0" + std::to_string(searcher) + std::to_string(round));
        commands.push_back("history");
        AskAtOnce(clients, commands);
        // Every request of the round gets its page.
        for (std::size_t i = 0; i < clients.size(); ++i)
            ASSERT_TRUE(Shows(*clients[i], round + (i == 0 ? 2 : 1)))
                << "round " << round << ", " << commands[i];
        ASSERT_TRUE(m_client.WaitFor([&](const Lines &events) {
            return Starting(events, "OnShowHTML ").size() >= announced + clients.size();
        }));
        EXPECT_EQ(Starting(m_client.Events(), "OnShowHTML ").size(), announced + clients.size());
    }

    // Every page announced for them so far has reached its client, which read it at once.
    std::size_t announced = 0;
    for (const std::string &announcement : Starting(m_client.Events(), "OnShowHTML "))
        announced += AnnouncedFor(announcement) != "0" ? 1 : 0;
    const auto shownByAll = [&] {
        std::size_t shown = 0;
        for (CPeerProcess *client : clients)
            shown += PagesShownBy(*client).size();
        return shown;
    };
    ASSERT_TRUE(Pumping([&] { return shownByAll() >= announced; }));
    EXPECT_EQ(announced, static_cast<std::size_t>(kRounds) * clients.size() + 1);

    for (int searcher = 1; searcher <= 4; ++searcher) {
        std::vector<SShownPage> pages = PagesShownBy(*clients[searcher - 1]);
        if (searcher == 1)
            pages.erase(pages.begin()); // the search before the rounds
        for (const SShownPage &page : pages) {
            const std::string term = "Person 0" + std::to_string(searcher);
            EXPECT_NE(page.path.find("/SearchResults"), std::string::npos) << page.path;
            const Lines people = PeopleIn(page.text);
            ASSERT_FALSE(people.empty()) << page.path;
            EXPECT_EQ(SearchPageFault(people.front().substr(0, 10), page.text), "") << page.path;
            EXPECT_EQ(people.front().rfind(term, 0), 0u) << CookieOf(*clients[searcher - 1]) << " was shown "
                                                         << people.front() << " for its search of " << term;
        }
    }
    for (const SShownPage &page : PagesShownBy(*clients[4])) {
        EXPECT_NE(page.path.find("/CallHistory"), std::string::npos) << page.path;
        EXPECT_NE(page.text.find("Bo Jones"), std::string::npos) << page.text.substr(0, 200);
        EXPECT_TRUE(PeopleIn(page.text).empty()) << page.text.substr(0, 200);
    }
}

// Two desktop sessions of the user: a server program on each session's bus, on one state root,
// each numbering its clients as the other does. Round after round a client of each session
// searches at the same instant: each is shown a page of its own results, never the other
// session's, an empty page or none.
TEST_F(DirectoryPagesPerClientTest, ClientsOfTwoSessionsSearchingAtOnceEachSeeTheirOwnResults)
{
    CPeerProcess &local = StartClient({"input"});
    CPeerProcess *remote = StartClientInOtherSession({"input"});
    ASSERT_NE(remote, nullptr) << "no bus for the other session";
    const std::vector<CPeerProcess *> clients = {&local, remote};
    for (CPeerProcess *client : clients)
        ASSERT_TRUE(WaitForLine(*client, "cookie ", true)) << testing::PrintToString(client->Lines());
    EXPECT_EQ(CookieOf(local), CookieOf(*remote)) << "each program numbers its clients from the same start";
    AskAtOnce(clients, {"login", "login"});
    AskAtOnce(clients, {"wait-state 2", "wait-state 2"});

    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        const Lines terms = {"Person 01" + std::to_string(round), "Person 02" + std::to_string(round)};
        AskAtOnce(clients, {"search " + terms[0], "search " + terms[1]});
        for (std::size_t i = 0; i < clients.size(); ++i)
            ASSERT_TRUE(Shows(*clients[i], round + 1)) << "round " << round << ": no page for " << terms[i];
        // Read as shown, and read again once both searches are done: a page that the other
        // session's program wrote over would hold its results by then.
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const SShownPage shown = PagesShownBy(*clients[i]).back();
            const std::string session = i == 0 ? "the local" : "the remote";
            EXPECT_EQ(SearchPageFault(terms[i], shown.text), "")
                << "round " << round << ", " << session << " session's page as shown: " << shown.path;
            EXPECT_EQ(SearchPageFault(terms[i], testing_support::ReadFileText(shown.path)), "")
                << "round " << round << ", " << session << " session's page read again: " << shown.path;
        }
    }
}

// A client told of its page reads it later than another client's search of the same kind ends:
// the page still holds its own results.
TEST_F(DirectoryPagesPerClientTest, APageStillHoldsItsClientsResultsAfterAnotherClientsSearch)
{
    LogInAndWaitForTheLoginsPage();
    CPeerProcess &other = *StartClients(1).front();
    BSTR term = Utf8ToBstr("Person 012");
    ASSERT_EQ(m_client->RequestSearch(term, m_client.Cookie()), S_OK);
    SysFreeString(term);
    const std::string mine = "|" + std::to_string(m_client.Cookie());
    ASSERT_TRUE(m_client.WaitFor([&](const Lines &events) {
        for (const std::string &announcement : Announced(events, "SearchResults"))
            if (announcement.ends_with(mine))
                return true;
        return false;
    }));
    std::string path;
    for (const std::string &announcement : Announced(m_client.Events(), "SearchResults"))
        if (announcement.ends_with(mine))
            path = announcement.substr(std::string("OnShowHTML ").size(),
                                       announcement.size() - mine.size() - std::string("OnShowHTML ").size());

    AskAtOnce({&other}, {"search Person 034"});
    ASSERT_TRUE(Pumping([&] { return PagesShownBy(other).size() == 1; }));
    EXPECT_EQ(SearchPageFault("Person 034", PagesShownBy(other).front().text), "");
    EXPECT_EQ(SearchPageFault("Person 012", testing_support::ReadFileText(path)), "") << path;
}

} // namespace
} // namespace server_process_e2e
