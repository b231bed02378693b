// Directory pages when several clients ask at once, against a directory of 10,000 people: the
// server runs one directory search at a time and drops a request that comes meanwhile, and each
// page is announced with the cookie of the request it answers, in a file of that client's own,
// so that another client's later search cannot replace it before its client has read it.

#include "testing/server_program/ServerProcessFixture.h"

#include "platform/win/Bstr.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace server_process_e2e {
namespace {

constexpr int kPeople = 10000;
// The server's group directory request; its first answer is what the first search waits for.
constexpr const char *kGroupRequest = "UserPhoneDirectoryGetListRequest";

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

    // Gives each client its command at the same instant, as near as the pipes allow, and waits
    // until every call has returned: each request has reached the server, which has taken it or
    // dropped it.
    void AskAtOnce(const std::vector<CPeerProcess *> &clients, const Lines &commands)
    {
        for (std::size_t i = 0; i < clients.size(); ++i)
            clients[i]->Send(commands[i]);
        for (std::size_t i = 0; i < clients.size(); ++i)
            ASSERT_TRUE(WaitForLine(*clients[i], "done " + commands[i])) << commands[i];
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
};

// One search runs while four more come: those are dropped, and the page of the one that ran goes
// to its own client, not to the client that asked last.
TEST_F(DirectoryPagesPerClientTest, SearchesDroppedWhileAnotherRunsLeaveItsPageToItsOwnClient)
{
    LogInAndWaitForTheLoginsPage();
    const std::vector<CPeerProcess *> clients = StartClients(5);
    AskWhileTheFirstIsHeld(clients, {"search Person 011", "search Person 021", "search Person 031",
                                     "search Person 041", "search Person 051"});
    ASSERT_TRUE(
        m_client.WaitFor([](const Lines &events) { return !Announced(events, "SearchResults").empty(); }));
    ASSERT_EQ(AnnouncedFor(Announced(m_client.Events(), "SearchResults").front()), CookieOf(*clients[0]));
    ASSERT_TRUE(Pumping([&] { return PagesShownBy(*clients[0]).size() == 1; }));
    EXPECT_EQ(SearchPageFault("Person 011", PagesShownBy(*clients[0]).front().text), "");
}

// The same with the group directory, whose pages are alike: a dropped request gets no page, and
// a later one of those clients gets its own.
TEST_F(DirectoryPagesPerClientTest, AGroupDirectoryAskedByFiveClientsAtOnceGoesOnlyToTheClientWhoseRequestRan)
{
    LogInAndWaitForTheLoginsPage();
    const std::vector<CPeerProcess *> clients = StartClients(5);
    AskWhileTheFirstIsHeld(clients, Lines(5, "group"));
    ASSERT_TRUE(
        m_client.WaitFor([](const Lines &events) { return !Announced(events, "GroupDirectory").empty(); }));
    ASSERT_EQ(AnnouncedFor(Announced(m_client.Events(), "GroupDirectory").front()), CookieOf(*clients[0]));
    ASSERT_TRUE(Pumping([&] { return PagesShownBy(*clients[0]).size() == 1; }));
    EXPECT_EQ(PeopleIn(PagesShownBy(*clients[0]).front().text).size(), static_cast<std::size_t>(kPeople));

    // The last one asks again, alone: its page, and still none for the three others.
    AskAtOnce({clients[4]}, {"group"});
    ASSERT_TRUE(Pumping([&] { return PagesShownBy(*clients[4]).size() == 1; }));
    ASSERT_TRUE(m_client.WaitFor(
        [](const Lines &events) { return Announced(events, "GroupDirectory").size() == 2; }));
    Lines cookies;
    for (const std::string &announcement : Announced(m_client.Events(), "GroupDirectory"))
        cookies.push_back(AnnouncedFor(announcement));
    EXPECT_EQ(cookies, (Lines{CookieOf(*clients[0]), CookieOf(*clients[4])}));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(PagesShownBy(*clients[i]).empty()) << CookieOf(*clients[i]);
}

// Round after round, four clients search and a fifth asks for the call history at the same
// instant: whichever requests the server takes, every page a client is told of under its own
// cookie holds its own results when it reads it.
TEST_F(DirectoryPagesPerClientTest, ClientsAskingAtTheSameInstantEachGetOnlyTheirOwnResults)
{
    LogInAndWaitForTheLoginsPage();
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
        // At least one of them runs; the next round may find another still running.
        ASSERT_TRUE(m_client.WaitFor(
            [&](const Lines &events) { return Starting(events, "OnShowHTML ").size() > announced; }));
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
    EXPECT_GE(announced, static_cast<std::size_t>(kRounds) + 1);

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
