// Entries held while a writer works through a burst: none reaches the file until they are let go
// or pass a bound, and then all of them do, whole and in order.

#include "platform/files/HeldAppends.h"
#include "platform/files/PrivateFile.h"

#include "testing/support/AllocationCount.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using platform::CHeldAppends;
using testing_support::ReadFileText;

class HeldAppendsTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        StateRootTest::SetUp();
        m_path = StateRootPath() + "/held.log";
        m_file = platform::OpenSharedAppendFile(m_path);
        ASSERT_NE(m_file, nullptr);
    }
    void TearDown() override
    {
        if (m_file)
            std::fclose(m_file);
        StateRootTest::TearDown();
    }
    int Fd() const { return ::fileno(m_file); }
    std::string Written() const { return ReadFileText(m_path); }

    std::string m_path;
    std::FILE *m_file = nullptr;
    CHeldAppends m_appends;
};

TEST_F(HeldAppendsTest, EntriesGoToTheFileAtOnceUnlessHeldAndTogetherInOrderWhenLetGo)
{
    EXPECT_TRUE(m_appends.Append(Fd(), {"one", "\n"}).written);
    EXPECT_EQ(Written(), "one\n");
    m_appends.Hold(true, Fd());
    const auto held = m_appends.Append(Fd(), {"two", "\n"});
    EXPECT_FALSE(held.written);
    EXPECT_EQ(held.bytes, 4u);
    EXPECT_FALSE(m_appends.Append(Fd(), {"three\n"}).written);
    EXPECT_EQ(Written(), "one\n");
    m_appends.Hold(false, Fd());
    EXPECT_EQ(Written(), "one\ntwo\nthree\n");
    EXPECT_TRUE(m_appends.Append(Fd(), {"four\n"}).written);
    EXPECT_EQ(Written(), "one\ntwo\nthree\nfour\n");
}

TEST_F(HeldAppendsTest, HeldEntriesPastTheByteBoundAreWrittenWhileStillHeld)
{
    m_appends.Hold(true, Fd());
    const std::string entry(CHeldAppends::kMaxHeldBytes / 4, 'x');
    bool written = false;
    int entries = 0;
    while (!written && entries < 10) {
        written = m_appends.Append(Fd(), {entry}).written;
        ++entries;
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(Written().size(), entries * entry.size());
    EXPECT_TRUE(m_appends.Holds());
    EXPECT_FALSE(m_appends.Append(Fd(), {"next"}).written);
}

TEST_F(HeldAppendsTest, AnEntryHeldPastTheTimeBoundGoesOutWithTheNext)
{
    m_appends.Hold(true, Fd());
    EXPECT_FALSE(m_appends.Append(Fd(), {"old\n"}).written);
    const auto held = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - held < CHeldAppends::kMaxHeldTime) {
        ::usleep(1000);
    }
    EXPECT_TRUE(m_appends.Append(Fd(), {"new\n"}).written);
    EXPECT_EQ(Written(), "old\nnew\n");
}

// The end the writer knows is the file's: after a write of its own it counts what another program
// appended before, and held entries count as written. Opening starts from where the file ends.
TEST_F(HeldAppendsTest, TheEndKnownIsTheFilesWithAnotherProgramsEntriesAndTheHeldOnes)
{
    m_appends.Open(Fd());
    EXPECT_EQ(m_appends.End(), 0);
    const int other = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::write(other, "other\n", 6), 6);
    m_appends.Append(Fd(), {"mine\n"});
    EXPECT_EQ(m_appends.End(), static_cast<long>(Written().size()));
    m_appends.Hold(true, Fd());
    m_appends.Append(Fd(), {"held\n"});
    EXPECT_EQ(m_appends.End(), 16);
    ASSERT_EQ(::write(other, "more\n", 5), 5);
    ::close(other);
    m_appends.Hold(false, Fd());
    m_appends.Append(Fd(), {"last\n"});
    EXPECT_EQ(Written(), "other\nmine\nmore\nheld\nlast\n");
    EXPECT_EQ(m_appends.End(), static_cast<long>(Written().size()));

    CHeldAppends reopened;
    reopened.Open(Fd());
    EXPECT_EQ(reopened.End(), static_cast<long>(Written().size()));
}

// An entry goes to the file in pieces as the writer has them, with no allocation on the way.
TEST_F(HeldAppendsTest, AnEntryWrittenAtOnceAllocatesNothing)
{
    if (!testing_support::AllocationsOfThisThread())
        GTEST_SKIP() << "this build cannot count allocations";
    m_appends.Append(Fd(), {"warm\n"});
    const std::uint64_t before = *testing_support::AllocationsOfThisThread();
    m_appends.Append(Fd(), {"2024.01.01 00:00:00", " | ", "INFO   ", " | ", "Class", ".", "Method", "\n", "", "text",
                            "\n\n"});
    EXPECT_EQ(*testing_support::AllocationsOfThisThread() - before, 0u);
    EXPECT_EQ(Written(), "warm\n2024.01.01 00:00:00 | INFO    | Class.Method\ntext\n\n");
}

} // namespace
