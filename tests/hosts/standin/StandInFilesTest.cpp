// The stand-in files as a test and a stand-in share them (two objects, as in two processes): the
// stand-in keeps what it read of the switches and its record open, yet sees every change the
// test makes, however fast and whatever its size, and the test reads every line recorded.

#include "hosts/standin/StandInFiles.h"

#include "platform/files/KnownFolders.h"
#include "platform/sync/Waitable.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class StandInFilesTest : public testing_support::StateRootTest {
protected:
    standin::CStandInFiles m_test{"host"};    // the test's side
    standin::CStandInFiles m_standIn{"host"}; // the stand-in's side
};

// Changes in a row, each read by the stand-in at once: same sizes, a value that changes, switches
// that go. A stand-in that kept a stale read would see the line before.
TEST_F(StandInFilesTest, TheStandInSeesEveryChangeOfTheSwitches)
{
    const struct {
        Lines switches;
        const char *on;
        const char *off;
        const char *version;
    } steps[] = {
        {{}, nullptr, "fail Add", ""},
        {{"fail Add", "version=12.0"}, "fail Add", "fail Get", "12.0"},
        {{"fail Get", "version=14.0"}, "fail Get", "fail Add", "14.0"}, // the same size
        {{"fail Get", "version=14.0"}, "fail Get", "fail Add", "14.0"}, // the same again
        {{"fail Set", "version=15.0"}, "fail Set", "fail Get", "15.0"},
        {{}, nullptr, "fail Set", ""},
    };
    for (const auto &step : steps) {
        m_test.SetSwitches(step.switches);
        const std::string seen = step.switches.empty() ? "none" : step.switches.front();
        if (step.on) {
            EXPECT_TRUE(m_standIn.Has(step.on)) << seen;
            EXPECT_TRUE(m_standIn.HasAny({"fail Other", step.on})) << seen;
        }
        EXPECT_FALSE(m_standIn.Has(step.off)) << seen;
        EXPECT_EQ(m_standIn.Value("version", ""), step.version) << seen;
        EXPECT_EQ(m_standIn.Switches(), step.switches) << seen;
    }
}

TEST_F(StandInFilesTest, NoSwitchesFileMeansNoSwitches)
{
    m_test.SetSwitches({"fail Add"});
    ASSERT_TRUE(m_standIn.Has("fail Add"));
    std::remove((platform::UserDataFolder() + "/standins/host.switches").c_str());
    EXPECT_FALSE(m_standIn.Has("fail Add"));
    EXPECT_EQ(m_standIn.Value("version", "12"), "12");
    m_test.SetSwitches({"fail Add"});
    EXPECT_TRUE(m_standIn.Has("fail Add")) << "a file made again is read again";
}

// Lines recorded by the stand-in's threads (one object kept open) and by a second object all reach
// the record, each whole.
TEST_F(StandInFilesTest, EveryLineRecordedIsReadBackWhole)
{
    constexpr int kThreads = 4, kLines = 50;
    std::vector<HANDLE> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.push_back(StartThread([this, thread] {
            for (int line = 0; line < kLines; ++line)
                m_standIn.Record("thread " + std::to_string(thread) + " line " + std::to_string(line));
        }));
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    m_test.Record("the test's own line");
    const Lines records = m_test.Records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kLines + 1));
    for (int thread = 0; thread < kThreads; ++thread) {
        int next = 0; // each thread's lines in its own order
        for (const std::string &record : records)
            if (record.rfind("thread " + std::to_string(thread) + " ", 0) == 0)
                EXPECT_EQ(record, "thread " + std::to_string(thread) + " line " + std::to_string(next++));
        EXPECT_EQ(next, kLines);
    }
    EXPECT_EQ(records.back(), "the test's own line");
}

} // namespace
