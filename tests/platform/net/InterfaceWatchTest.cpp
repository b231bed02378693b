#include "platform/net/InterfaceWatch.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A watch whose changes come from the test (one end of a socket pair, a packet per change told)
// and whose listing is counted and answers what the test says.
class InterfaceWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
        m_teller = ends[1];
        m_watch = std::make_unique<platform::CInterfaceWatch>(ends[0], [this] {
            ++m_listings;
            return m_alive;
        });
    }
    void TearDown() override
    {
        if (m_teller >= 0)
            ::close(m_teller);
    }
    void TellChange() { ASSERT_EQ(::send(m_teller, "change", 6, 0), 6); }

    int m_teller = -1;
    std::unique_ptr<platform::CInterfaceWatch> m_watch;
    int m_listings = 0;
    bool m_alive = true;
};

TEST_F(InterfaceWatchTest, ListsOnceAndKeepsTheAnswerUntilAChangeIsTold)
{
    EXPECT_TRUE(m_watch->Alive());
    m_alive = false; // the listing would say otherwise now, but nothing told of a change
    for (int check = 0; check < 3; ++check)
        EXPECT_TRUE(m_watch->Alive()) << check;
    EXPECT_EQ(m_listings, 1);

    TellChange();
    TellChange(); // changes told between two checks cost one listing
    EXPECT_FALSE(m_watch->Alive());
    EXPECT_FALSE(m_watch->Alive());
    EXPECT_EQ(m_listings, 2);
}

TEST_F(InterfaceWatchTest, ListsAtEveryCheckOnceTheChangesCannotBeRead)
{
    m_watch->Alive();
    ::close(m_teller); // the source of the changes is gone: any change may be missed
    m_teller = -1;
    for (const bool alive : {false, true, false}) {
        m_alive = alive;
        EXPECT_EQ(m_watch->Alive(), alive);
    }
    EXPECT_EQ(m_listings, 4);
}

TEST(InterfaceWatchWithoutChanges, ListsAtEveryCheck)
{
    int listings = 0;
    platform::CInterfaceWatch watch(-1, [&] { return ++listings % 2 == 0; });
    EXPECT_FALSE(watch.Alive());
    EXPECT_TRUE(watch.Alive());
    EXPECT_EQ(listings, 2);
}

} // namespace
