// A transaction scope makes one thread's writes to a hive all or nothing, nests, and keeps them
// from the process's other threads and from other processes until it commits.

#include "RegistryTestSupport.h"

#include "platform/registry/Hives.h"
#include "platform/registry/RegistryTransaction.h"
#include "testing/support/Deadline.h"
#include "testing/support/HeldHive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace registry_test;
using platform::registry::CRegistryTransaction;
using platform::registry::UserHive;

namespace {

constexpr const char *kSaved = "Software\\QuorVel\\Saved";

class RegistryTransactionTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SeedRegistry("[HKCU\\Software\\QuorVel\\Saved]\n\"host\"=\"old-host\"\n\"user\"=\"old-user\"\n"
                     "\"stale\"=\"x\"\n");
        ASSERT_EQ(Create(HKEY_CURRENT_USER, kSaved, m_key), ERROR_SUCCESS);
    }

    std::optional<std::string> Stored(const char *name) const
    {
        const Value value = Read(m_key, name);
        if (value.status != ERROR_SUCCESS)
            return std::nullopt;
        return std::string(value.data.begin(), value.data.end() - (value.data.empty() ? 0 : 1));
    }

    // The writes of a save: two values changed, one deleted, one key added.
    void WriteNewSettings()
    {
        EXPECT_EQ(SetString(m_key, "host", "new-host"), ERROR_SUCCESS);
        EXPECT_EQ(SetString(m_key, "user", "new-user"), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueA(m_key, "stale"), ERROR_SUCCESS);
        Key language;
        EXPECT_EQ(Create(m_key, "Language", language), ERROR_SUCCESS);
    }

    void ExpectOldSettings() const
    {
        EXPECT_EQ(Stored("host"), "old-host");
        EXPECT_EQ(Stored("user"), "old-user");
        EXPECT_EQ(Stored("stale"), "x");
        EXPECT_EQ(SubKeyNames(m_key), std::vector<std::string>{});
    }

    void ExpectNewSettings() const
    {
        EXPECT_EQ(Stored("host"), "new-host");
        EXPECT_EQ(Stored("user"), "new-user");
        EXPECT_EQ(Stored("stale"), std::nullopt);
        EXPECT_EQ(SubKeyNames(m_key), std::vector<std::string>{"Language"});
    }

    // Runs `body` in a forked child; its result is the child's exit status.
    template <class Body> static int InChild(Body body)
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(body());
        return Exit(child);
    }
    static int Exit(pid_t child)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    Key m_key;
};

} // namespace

TEST_F(RegistryTransactionTest, AScopeKeepsAllItsWritesWhenItCommitsAndNoneOtherwise)
{
    {
        CRegistryTransaction save(UserHive());
        WriteNewSettings();
        // Its own thread reads what it wrote.
        EXPECT_EQ(Stored("host"), "new-host");
    }
    ExpectOldSettings();

    CRegistryTransaction save(UserHive());
    WriteNewSettings();
    EXPECT_TRUE(save.Commit());
    ExpectNewSettings();
}

TEST_F(RegistryTransactionTest, AnInnerScopeHandsItsWritesToTheOuterOneOrUndoesOnlyThem)
{
    const struct {
        bool innerCommits;
        bool outerCommits;
        const char *host; // written by the outer scope
        const char *user; // written by the inner scope
    } cases[] = {
        {true, true, "new-host", "new-user"},
        {false, true, "new-host", "old-user"},
        {true, false, "old-host", "old-user"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("inner ") + (c.innerCommits ? "commits" : "ends") + ", outer " +
                     (c.outerCommits ? "commits" : "ends"));
        ASSERT_EQ(SetString(m_key, "host", "old-host"), ERROR_SUCCESS);
        ASSERT_EQ(SetString(m_key, "user", "old-user"), ERROR_SUCCESS);
        {
            CRegistryTransaction outer(UserHive());
            EXPECT_EQ(SetString(m_key, "host", "new-host"), ERROR_SUCCESS);
            {
                CRegistryTransaction inner(UserHive());
                EXPECT_EQ(SetString(m_key, "user", "new-user"), ERROR_SUCCESS);
                if (c.innerCommits)
                    EXPECT_TRUE(inner.Commit());
            }
            if (c.outerCommits)
                EXPECT_TRUE(outer.Commit());
        }
        EXPECT_EQ(Stored("host"), c.host);
        EXPECT_EQ(Stored("user"), c.user);
    }
}

// Another thread's calls wait for the scope's end: its writes are not undone with the scope's,
// and it never reads what the scope had not kept.
TEST_F(RegistryTransactionTest, AnotherThreadNeitherJoinsAScopeNorSeesItsWrites)
{
    std::promise<void> started;
    std::optional<std::string> hostSeen;
    LSTATUS otherWrite = ERROR_SUCCESS;
    std::thread other;
    {
        CRegistryTransaction save(UserHive());
        WriteNewSettings();
        other = std::thread([&] {
            Key key;
            started.set_value();
            otherWrite = Open(HKEY_CURRENT_USER, kSaved, KEY_ALL_ACCESS, key);
            if (otherWrite == ERROR_SUCCESS)
                otherWrite = SetString(key, "fromOtherThread", "kept");
            hostSeen = Stored("host");
        });
        started.get_future().wait();
    }
    other.join();
    EXPECT_EQ(otherWrite, ERROR_SUCCESS);
    EXPECT_EQ(hostSeen, "old-host");
    EXPECT_EQ(Stored("fromOtherThread"), "kept");
    EXPECT_EQ(Stored("host"), "old-host");
}

// Another process reads the hive as it was until the scope commits; its writes wait for the
// commit (the busy time-out) instead of failing.
TEST_F(RegistryTransactionTest, AnotherProcessReadsTheOldValuesAndItsWritesWaitForTheCommit)
{
    int scopeOpen[2];
    ASSERT_EQ(::pipe(scopeOpen), 0);
    const auto childAfterScopeOpens = [&](int (*body)()) {
        const pid_t child = ::fork();
        if (child == 0) {
            char signal = 0;
            ::_exit(::read(scopeOpen[0], &signal, 1) == 1 ? body() : 20);
        }
        return child;
    };
    const pid_t reader = childAfterScopeOpens([] {
        Key key;
        if (Open(HKEY_CURRENT_USER, kSaved, KEY_READ, key) != ERROR_SUCCESS)
            return 10;
        return Read(key, "host").data == Bytes("old-host") ? 0 : 11;
    });
    const pid_t writer = childAfterScopeOpens([] {
        Key key;
        if (Open(HKEY_CURRENT_USER, kSaved, KEY_ALL_ACCESS, key) != ERROR_SUCCESS)
            return 10;
        return SetString(key, "fromOtherProcess", "kept") == ERROR_SUCCESS ? 0 : 11;
    });
    {
        CRegistryTransaction save(UserHive());
        WriteNewSettings();
        ASSERT_EQ(::write(scopeOpen[1], "rw", 2), 2);
        EXPECT_EQ(Exit(reader), 0);
        EXPECT_TRUE(save.Commit());
    }
    EXPECT_EQ(Exit(writer), 0);
    ::close(scopeOpen[0]);
    ::close(scopeOpen[1]);
    ExpectNewSettings();
    EXPECT_EQ(Stored("fromOtherProcess"), "kept");
    EXPECT_EQ(InChild([] {
                  Key key;
                  Open(HKEY_CURRENT_USER, kSaved, KEY_READ, key);
                  return Read(key, "host").data == Bytes("new-host") ? 0 : 1;
              }),
              0);
}

// Another process holds the hive's write lock. A thread whose write waits for it holds up none of
// the process's other threads: their reads are answered meanwhile, and the write lands once the
// hold ends, within the busy time-out.
TEST_F(RegistryTransactionTest, AWriteWaitingForAnotherProcessHoldsUpNoReadOfAnotherThread)
{
    constexpr int kReads = 2000;
    auto held = std::make_unique<testing_support::CHeldHive>(platform::registry::UserHiveFile());
    std::atomic<bool> writeReturned{false};
    std::atomic<int> reads{0};
    LSTATUS written = ERROR_SUCCESS;
    std::promise<void> writing;
    std::thread writer([&] {
        writing.set_value();
        written = SetString(m_key, "fromWriter", "kept");
        writeReturned = true;
    });
    writing.get_future().wait();
    std::thread reader([&] {
        while (reads < kReads && !writeReturned)
            if (Stored("host") == "old-host")
                ++reads;
    });
    ASSERT_TRUE(testing_support::Eventually([&] { return reads == kReads || writeReturned; }, std::chrono::seconds(30)));
    EXPECT_FALSE(writeReturned) << "the reads waited for the write";
    held.reset();
    reader.join();
    writer.join();
    EXPECT_EQ(written, ERROR_SUCCESS);
    EXPECT_EQ(Stored("fromWriter"), "kept");
}
