// The dial history's writer thread: numbers saved in the order dialled, shown as pending until
// then, a save tried again while the store stays busy, and one that never lands logged.

#include "control/DialHistoryWriter.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/sync/Waitable.h"
#include "testing/support/Deadline.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A store that fails the first `failures` tries of every number and holds each try until released.
class CScriptedStore {
public:
    explicit CScriptedStore(int failures) : m_failures(failures) {}
    ~CScriptedStore() { CloseHandle(m_release); }

    bool Save(const std::string &number)
    {
        WaitForSingleObject(m_release, testing_support::PromptMs());
        std::lock_guard lock(m_lock);
        m_tries.push_back(number);
        const int earlier = static_cast<int>(std::count(m_tries.begin(), m_tries.end(), number)) - 1;
        if (earlier < m_failures)
            return false;
        m_saved.push_back(number);
        return true;
    }
    void Release() { SetEvent(m_release); }
    std::vector<std::string> Tries()
    {
        std::lock_guard lock(m_lock);
        return m_tries;
    }
    std::vector<std::string> Saved()
    {
        std::lock_guard lock(m_lock);
        return m_saved;
    }

private:
    const int m_failures;
    HANDLE m_release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::mutex m_lock;
    std::vector<std::string> m_tries;
    std::vector<std::string> m_saved;
};

class DialHistoryWriterTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 20);
        OpenLogFile("Writer_Log.txt");
    }
    void TearDown() override { CloseLogFile(); }
    std::string Log() { return testing_support::ReadFileText(GetLogFilePath("Writer_Log.txt")); }
};

TEST_F(DialHistoryWriterTest, NumbersArePendingUntilSavedInTheOrderDialledAndABusyTryIsRepeated)
{
    CScriptedStore store(CDialHistoryWriter::kAttempts - 1);
    CDialHistoryWriter writer([&](const std::string &number) { return store.Save(number); });
    std::atomic<int> done{0};
    writer.Add("0301", [&] { ++done; });
    writer.Add("0302", [&] { ++done; });
    EXPECT_EQ(writer.Pending(), (std::vector<std::string>{"0301", "0302"})) << "nothing is saved while the store is held";
    store.Release();
    ASSERT_TRUE(testing_support::Eventually([&] { return done == 2; }));
    EXPECT_EQ(store.Saved(), (std::vector<std::string>{"0301", "0302"}));
    EXPECT_EQ(store.Tries().size(), 2u * CDialHistoryWriter::kAttempts);
    EXPECT_TRUE(writer.Pending().empty());
    EXPECT_EQ(Log().find("could not be added"), std::string::npos);
}

TEST_F(DialHistoryWriterTest, ANumberTheStoreNeverTakesIsLoggedAndTheNextIsStillSaved)
{
    CScriptedStore store(CDialHistoryWriter::kAttempts);
    store.Release();
    CDialHistoryWriter writer([&](const std::string &number) { return number == "0302" || store.Save(number); });
    std::atomic<int> done{0};
    writer.Add("0301", [&] { ++done; });
    writer.Add("0302", [&] { ++done; });
    ASSERT_TRUE(testing_support::Eventually([&] { return done == 2; }));
    EXPECT_EQ(store.Tries(), std::vector<std::string>(CDialHistoryWriter::kAttempts, "0301"));
    EXPECT_NE(Log().find("| ERROR   | CDialHistoryWriter.SaveEntry\nThe dialled number 0301 could not be added to "
                         "the dial history after 3 tries"),
              std::string::npos)
        << Log();
}

// The end of the program saves what is queued, each number tried once, and a number dialled after
// it is saved at once on the caller's thread.
TEST_F(DialHistoryWriterTest, StopSavesWhatIsQueuedAndLaterNumbersAtOnce)
{
    CScriptedStore store(0);
    CDialHistoryWriter writer([&](const std::string &number) { return store.Save(number); });
    writer.Add("0301", nullptr);
    writer.Add("0302", nullptr);
    store.Release();
    writer.Stop();
    EXPECT_EQ(store.Saved(), (std::vector<std::string>{"0301", "0302"}));
    writer.Add("0303", nullptr);
    EXPECT_EQ(store.Saved(), (std::vector<std::string>{"0301", "0302", "0303"}));
}

} // namespace
