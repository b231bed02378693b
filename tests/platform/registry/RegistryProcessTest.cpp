// Several processes and threads of one user share the user hive.

#include "RegistryTestSupport.h"

#include "platform/registry/Hives.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace registry_test;

namespace {

// Children and threads open the key by this path to get handles of their own.
constexpr const char *kPath = "Software\\QuorVel\\Shared";

// Opens the shared key before a test forks, so children start from a process that has already used
// the hive. InChild is public and static because the file mode test calls it from outside the
// fixture.
class RegistryProcessTest : public testing_support::StateRootTest {
protected:
    void SetUp() override { ASSERT_EQ(Create(HKEY_CURRENT_USER, kPath, m_key), ERROR_SUCCESS); }

public:
    // Runs `body` in a forked child; its result is the child's exit status.
    template <class Body> static int InChild(Body body)
    {
        const pid_t child = ::fork();
        // _exit ends the child without running exit handlers or returning into the parent's test
        // code. Eight bits of the result survive, so `body` must return 0 to 255.
        if (child == 0)
            ::_exit(body());
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal gives -1, which no exit status can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

protected:
    Key m_key;
};

std::vector<BYTE> Filled(std::size_t size, int round)
{
    // The fill byte runs from 1 to 251 and then starts again: round 0 gives 1, round 250 gives
    // 251, round 251 gives 1. Neighbouring rounds differ and no value is filled with zeros.
    return std::vector<BYTE>(size, BYTE(round % 251 + 1));
}

} // namespace

TEST_F(RegistryProcessTest, AForkedChildAndItsParentSeeEachOthersWrites)
{
    ASSERT_EQ(SetString(m_key, "fromParent", "p"), ERROR_SUCCESS);
    // A failed assertion in the child would not reach the parent, so each step has its own exit
    // code: 10 for the open, 11 for the parent's value, 12 for the write.
    const int status = InChild([] {
        Key key;
        if (Open(HKEY_CURRENT_USER, kPath, KEY_ALL_ACCESS, key) != ERROR_SUCCESS)
            return 10;
        if (Read(key, "fromParent").data != Bytes("p"))
            return 11;
        return SetString(key, "fromChild", "c") == ERROR_SUCCESS ? 0 : 12;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Read(m_key, "fromChild").data, Bytes("c"));
    // The parent's own connection still works after the child has gone.
    EXPECT_EQ(SetString(m_key, "after", "a"), ERROR_SUCCESS);
    EXPECT_EQ(Read(m_key, "after").data, Bytes("a"));
}

TEST_F(RegistryProcessTest, AWriterKilledMidWriteLeavesWholeValues)
{
    constexpr std::size_t kValueSize = 64 * 1024;
    constexpr int kValues = 4;
    // Round 0 is written before the fork, so each value exists in full whenever the child is
    // killed.
    for (int i = 0; i < kValues; ++i)
        ASSERT_EQ(RegSetValueExA(m_key, ("v" + std::to_string(i)).c_str(), 0, REG_BINARY,
                                 Filled(kValueSize, 0).data(), kValueSize),
                  ERROR_SUCCESS);
    // The pipe lets the parent wait until the child has finished 20 rounds, so that the kill falls
    // in the middle of steady writing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        Key key;
        Open(HKEY_CURRENT_USER, kPath, KEY_ALL_ACCESS, key);
        // Has no way out but the kill, so the child never runs the parent's code below.
        for (int round = 1;; ++round) {
            for (int i = 0; i < kValues; ++i)
                RegSetValueExA(key, ("v" + std::to_string(i)).c_str(), 0, REG_BINARY,
                               Filled(kValueSize, round).data(), kValueSize);
            // Writing goes on after the signal. The "!" is there because GCC still warns about an
            // ignored write() result when it is merely cast to void.
            if (round == 20)
                (void)!::write(ready[1], "x", 1);
        }
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Confirms that the child was killed by a signal and had not ended by itself.
    ASSERT_TRUE(WIFSIGNALED(status));
    ::close(ready[0]);
    ::close(ready[1]);

    // Opens the hive file with SQLite directly, past the registry calls, to check the database
    // structure before the values. integrity_check gives a single row "ok" when it finds no
    // damage.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(platform::registry::UserHiveFile().c_str(), &db), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    // The text belongs to the statement, so it is compared before sqlite3_finalize.
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    for (int i = 0; i < kValues; ++i) {
        const Value value = Read(m_key, ("v" + std::to_string(i)).c_str());
        ASSERT_EQ(value.status, ERROR_SUCCESS);
        ASSERT_EQ(value.data.size(), kValueSize);
        // The round a value comes from does not matter, but its first byte must fill all of it;
        // bytes of two rounds would differ. The size check above also ensures that front() has an
        // element to return.
        EXPECT_EQ(value.data, std::vector<BYTE>(kValueSize, value.data.front()))
            << "value " << i << " is torn";
    }
}

TEST_F(RegistryProcessTest, ProcessesWritingAtOnceWaitForEachOtherInsteadOfFailing)
{
    constexpr int kWriters = 3;
    constexpr int kWrites = 40;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            Key key;
            // The exit status is the number of failed calls: at most one open and 40 writes, which
            // fits in eight bits.
            int failures = Open(HKEY_CURRENT_USER, kPath, KEY_ALL_ACCESS, key) == ERROR_SUCCESS ? 0 : 1;
            for (int i = 0; i < kWrites; ++i)
                failures += SetString(key, ("w" + std::to_string(w) + "_" + std::to_string(i)).c_str(),
                                      std::string(2000, char('a' + w))) != ERROR_SUCCESS;
            ::_exit(failures);
        }
        writers.push_back(child);
    }
    // All writers are started before the first wait, so that they can overlap.
    for (pid_t child : writers) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "failed writes: " << WEXITSTATUS(status);
    }
    // No two writes share a name, as in w0_0 and w2_39, so 3 times 40 gives 120 values and a lost
    // write would lower the count.
    EXPECT_EQ(ValueNames(m_key).size(), std::size_t(kWriters * kWrites));
}

TEST_F(RegistryProcessTest, ThreadsWriteAndEnumerateAtTheSameTime)
{
    constexpr int kThreads = 6;
    constexpr int kWrites = 30;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            Key own;
            const std::string name = std::string(kPath) + "\\T" + std::to_string(t);
            // An ASSERT here leaves the lambda and so ends this thread's work, not the whole test.
            ASSERT_EQ(Create(HKEY_CURRENT_USER, name.c_str(), own), ERROR_SUCCESS);
            for (int i = 0; i < kWrites; ++i) {
                // The number encodes thread and round, so a value stored under the wrong key would
                // show: thread 2, round 7 writes 2007.
                const DWORD number = DWORD(t * 1000 + i);
                ASSERT_EQ(RegSetValueExA(own, ("n" + std::to_string(i)).c_str(), 0, REG_DWORD,
                                         reinterpret_cast<const BYTE *>(&number), 4),
                          ERROR_SUCCESS);
                Key shared;
                ASSERT_EQ(Open(HKEY_CURRENT_USER, kPath, KEY_READ, shared), ERROR_SUCCESS);
                // The list is ignored, because how many T keys exist at this moment depends on the
                // other threads. The point is to enumerate while they write.
                SubKeyNames(shared);
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(SubKeyNames(m_key).size(), std::size_t(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        Key own;
        ASSERT_EQ(Open(m_key, ("T" + std::to_string(t)).c_str(), KEY_READ, own), ERROR_SUCCESS);
        const Value last = Read(own, ("n" + std::to_string(kWrites - 1)).c_str());
        const DWORD expected = DWORD(t * 1000 + kWrites - 1);
        EXPECT_EQ(last.data, std::vector<BYTE>(reinterpret_cast<const BYTE *>(&expected),
                                               reinterpret_cast<const BYTE *>(&expected) + 4));
        EXPECT_EQ(ValueNames(own).size(), std::size_t(kWrites));
    }
}

// The user hive holds stored passwords: it and its side files are the user's alone, whatever the
// process's umask, and a hive found looser is tightened by the next process that opens it.
TEST(RegistryFileModeTest, TheUserHiveAndItsSideFilesArePrivate)
{
    // With this mask a file created with the usual 0666 would become 0644, so a mode of 0600 has
    // to come from the hive code.
    const mode_t previousMask = ::umask(022);
    testing_support::ScopedStateRoot root;
    const std::string hive = platform::registry::UserHiveFile();
    const auto modes = [&hive] {
        std::vector<unsigned> found;
        for (const char *suffix : {"", "-wal", "-shm"}) {
            struct stat info {};
            // A missing file counts as 0, which also fails the comparison with 0600. The side
            // files must therefore exist.
            found.push_back(::stat((hive + suffix).c_str(), &info) == 0 ? info.st_mode & 0777 : 0);
        }
        return found;
    };
    const std::vector<unsigned> privateFiles{0600, 0600, 0600};
    {
        Key key;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, kPath, key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key, "stored", "secret"), ERROR_SUCCESS);
    }
    EXPECT_EQ(modes(), privateFiles);

    for (const char *suffix : {"", "-wal", "-shm"})
        ASSERT_EQ(::chmod((hive + suffix).c_str(), 0644), 0);
    // Opening for reading is enough to tighten the modes. It happens in a child because this
    // process has already opened the hive.
    const int status = RegistryProcessTest::InChild([] {
        Key key;
        return Open(HKEY_CURRENT_USER, kPath, KEY_READ, key) == ERROR_SUCCESS ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(modes(), privateFiles);
    ::umask(previousMask);
}
