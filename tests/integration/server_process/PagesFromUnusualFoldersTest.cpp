// The server program installed, and its user's state kept, in folders whose names hold a space,
// a letter outside ASCII and the characters an address escapes: every page a client asks for is
// rendered from the installed templates, and the client reads it at the path it is told.

#include "testing/server_program/ServerProcessFixture.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace server_process_e2e {
namespace {

constexpr const char *kFolderName = "with space \xC3\xA9 #1 %41 ?x [y]";
constexpr const char *kAccented = "Zo\xC3\xAB Brandt";

class PagesFromUnusualFoldersTest : public ServerProcessTest {
protected:
    PagesFromUnusualFoldersTest() : ServerProcessTest(kFolderName) {}

    testing_telephony::SAccount Account() const override
    {
        testing_telephony::SAccount account;
        account.directory.groupDirectory.push_back({kAccented, "5553", "53", "", "", "Sales"});
        account.directory.personalList.push_back({kAccented, "0447654321"});
        return account;
    }
};

} // namespace

TEST_F(PagesFromUnusualFoldersTest, EveryPageRendersAndReachesItsClient)
{
    ASSERT_NE(StateRootPath().find(kFolderName), std::string::npos) << StateRootPath();
    LogIn();
    // The log-in's own page: the speed dials, for no client.
    ASSERT_TRUE(
        m_client.WaitFor([](const Lines &events) { return !Starting(events, "OnShowHTML ").empty(); }));
    const std::string announced = Starting(m_client.Events(), "OnShowHTML ").front();
    const std::string speedDials = announced.substr(11, announced.rfind('|') - 11);
    EXPECT_NE(testing_support::ReadFileText(speedDials).find("Garage"), std::string::npos)
        << testing_support::ReadFileText(speedDials);
    CPeerProcess &requester = StartClient({"update", "group", "wait-page", "personal", "wait-page", "search",
                                           "Zo\xC3\xAB", "wait-page", "events", "600"});
    ASSERT_TRUE(Pumping([&] { return requester.LinesStartingWith("text ").size() == 3; }))
        << testing::PrintToString(requester.Lines());
    const Lines pages = requester.LinesStartingWith("page ");
    const Lines texts = requester.LinesStartingWith("text ");
    const struct {
        const char *page;
        Lines shown;
    } expected[] = {
        {"GroupDirectory-", {"Ann Smith", "Bo Jones", kAccented}},
        {"PersonalDirectory-", {"Dentist", kAccented}},
        {"SearchResults-", {kAccented}},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(pages[i]);
        EXPECT_EQ(pages[i].rfind(StateRootPath(), 0), 0u) << "in the user's own folder";
        EXPECT_NE(pages[i].find(expected[i].page), std::string::npos);
        EXPECT_EQ(texts[i].find("could not"), std::string::npos) << texts[i];
        for (const std::string &shown : expected[i].shown)
            EXPECT_NE(texts[i].find(shown), std::string::npos) << shown << " in " << texts[i];
    }
}

} // namespace server_process_e2e
