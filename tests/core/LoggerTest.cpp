#include "core/Logger.h"
#include "core/Folders.h"
#include "core/ProcessGlobals.h"
#include "platform/sync/Waitable.h"
#include "testing/support/StateRootFixture.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::ReadFileText;

namespace {

class LoggerTest : public testing_support::StateRootTest {
protected:
    void SetUp() override { CloseLogFile(); }
    void TearDown() override { CloseLogFile(); }

    std::string Open(int level, int cap)
    {
        SetLogOptions(level, cap);
        OpenLogFile("Test_Log.txt");
        return GetLogFilePath("Test_Log.txt");
    }
};

} // namespace

TEST_F(LoggerTest, WritesThePlainAndErrorFormats)
{
    const std::string path = Open(LOG_DEBUG, 1 << 20);
    LogEntry(LOG_INFO, "CClass", "Method", "line one\nline two");
    LogErrorEntry(LOG_CRITICAL, 42, "CProxy", "Connect", "100% failed");
    const std::string text = ReadFileText(path);
    const std::regex expected(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| INFO    \| CClass\.Method\n)"
                              R"(line one\nline two\n\n)"
                              R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| CRITICAL \| CProxy\.Connect\n)"
                              R"(42: 100% failed\n\n)");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleave)
{
    const std::string path = Open(LOG_DEBUG, 1 << 24);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                LogEntry(LOG_WARNING, "CWriter" + std::to_string(t), "Run", "entry " + std::to_string(i));
        });
    for (auto &writer : writers)
        writer.join();
    const std::string text = ReadFileText(path);
    const std::regex entry(
        R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| WARNING \| CWriter[0-7]\.Run\nentry \d+\n\n)");
    std::size_t count = 0;
    auto begin = std::sregex_iterator(text.begin(), text.end(), entry);
    std::size_t covered = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(static_cast<std::size_t>(it->position()), covered)
            << "gap or interleaving before entry " << count;
        covered += it->length();
        ++count;
    }
    EXPECT_EQ(count, 1600u);
    EXPECT_EQ(covered, text.size());
}

struct CapCase {
    const char *name;
    int threshold;
    int cap;
    int entryLevel;
    bool errorForm;
    std::size_t textLength;
    bool written;
};

void PrintTo(const CapCase &c, std::ostream *out) { *out << c.name; }

class LoggerCapTest : public LoggerTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(LoggerCapTest, AppliesThresholdAndCap)
{
    const CapCase &c = GetParam();
    const std::string path = Open(c.threshold, c.cap);
    const std::string text(c.textLength, 'x');
    if (c.errorForm)
        LogErrorEntry(c.entryLevel, 1, "C", "M", text);
    else
        LogEntry(c.entryLevel, "C", "M", text);
    EXPECT_EQ(ReadFileText(path).find("| C.M\n") != std::string::npos, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerCapTest,
    ::testing::Values(CapCase{"BelowThresholdDropped", 2, 1000, LOG_INFO, false, 5, false},
                      CapCase{"AtThresholdWritten", 2, 1000, LOG_WARNING, false, 5, true},
                      CapCase{"TextAsLongAsCapDropped", 1, 10, LOG_INFO, false, 10, false},
                      CapCase{"TextShorterThanCapWritten", 1, 10, LOG_INFO, false, 9, true},
                      CapCase{"ThresholdZeroLiftsCapForPlain", 0, 10, LOG_DEBUG, false, 50, true},
                      CapCase{"ThresholdZeroKeepsCapForErrors", 0, 10, LOG_DEBUG, true, 50, false},
                      CapCase{"NoOptionsCapZeroDropsAll", 1, 0, LOG_CRITICAL, false, 1, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A capped log keeps its first entries. The first entry the cap turns away leaves one last line
// that says so, and nothing the cap applies to is written after it, not even an entry short enough
// to fit; the next start begins a full log again. Threshold 0 lifts the cap for plain entries, so
// only the error entries stop there.
TEST_F(LoggerTest, ALogAtItsCapEndsWithOneLineSayingThatLaterEntriesAreDropped)
{
    const std::string stamp = R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| )";
    const std::string entry = stamp + R"([A-Z ]{7,8} \| C\.M\n)";
    const auto lastLine = [&](const char *what) {
        return stamp +
               R"(WARNING \| Logger\.WriteEntry\nThe log has reached its size cap of 120 bytes: later )" +
               what + R"( are dropped\.\n\n)";
    };
    const struct {
        const char *name;
        int threshold;
        std::function<void()> log;
        std::string expected;
    } cases[] = {
        {"capped", LOG_INFO,
         [] {
             LogEntry(LOG_INFO, "C", "M", std::string(50, 'a'));
             LogEntry(LOG_INFO, "C", "M", std::string(40, 'b')); // passes the cap
             LogEntry(LOG_INFO, "C", "M", "c");                  // would still fit
             LogErrorEntry(LOG_ERROR, 7, "C", "M", "d");
         },
         entry + "a{50}\n\n" + lastLine("entries")},
        {"threshold 0", LOG_DEBUG,
         [] {
             LogEntry(LOG_DEBUG, "C", "M", std::string(150, 'a'));
             LogErrorEntry(LOG_ERROR, 7, "C", "M", "b"); // the file is past the cap
             LogEntry(LOG_DEBUG, "C", "M", "c");
             LogErrorEntry(LOG_ERROR, 8, "C", "M", "d");
         },
         entry + "a{150}\n\n" + lastLine("error entries") + entry + "c\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int start = 0; start < 2; ++start) {
            CloseLogFile();
            const std::string path = Open(c.threshold, 120);
            c.log();
            const std::string text = ReadFileText(path);
            EXPECT_TRUE(std::regex_match(text, std::regex(c.expected))) << text;
        }
    }
}

TEST_F(LoggerTest, LevelColumnIsSevenWideButEightForCritical)
{
    const std::string path = Open(LOG_DEBUG, 1 << 20);
    const char *expected[] = {"DEBUG   |", "INFO    |", "WARNING |", "ERROR   |", "CRITICAL |"};
    for (int level = LOG_DEBUG; level <= LOG_CRITICAL; ++level)
        LogEntryText(level, "C", "M", "t");
    const std::string text = ReadFileText(path);
    std::size_t at = 0;
    for (const char *column : expected) {
        at = text.find(std::string(" | ") + column, at);
        EXPECT_NE(at, std::string::npos) << column;
    }
}

TEST_F(LoggerTest, LogFileIsTruncatedAtOpenAndPrivate)
{
    const std::string path = GetLogFilePath("Test_Log.txt");
    testing_support::WriteFileText(path, "an earlier run\n");
    ::chmod(path.c_str(), 0644);
    Open(LOG_DEBUG, 1 << 20);
    EXPECT_EQ(ReadFileText(path), "");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LoggerTest, SecondOpenKeepsTheFirstFileAndItsContent)
{
    const std::string path = Open(LOG_DEBUG, 1 << 20);
    LogEntry(LOG_INFO, "C", "M", "first");
    OpenLogFile("Test_Log.txt");
    OpenLogFile("Other_Log.txt");
    LogEntry(LOG_INFO, "C", "M", "second");
    const std::string text = ReadFileText(path);
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(GetLogFilePath("Other_Log.txt")));
}

// ---- two programs of the user on one log ----------------------------------------------------

// The text of a program's entry number `index`: longer than a stream's buffer, so that a writer
// that hands it to the file in pieces can be cut into by another.
std::string ProgramEntryText(const std::string &program, int index)
{
    return program + " " + std::to_string(index) + " " + std::string(6000, 'x');
}

void LogProgramEntries(const std::string &program, int from, int to)
{
    for (int i = from; i < to; ++i)
        LogEntry(LOG_WARNING, "C" + program, "Run", ProgramEntryText(program, i));
}

// Runs `log` in a second program of the user: a process of its own that opens the log as its
// start does while this process's file stays open. This process runs `alongside` meanwhile, then
// waits for it to end. The second program starts before this one's writing does: a process that
// forks while another of its threads holds the log's lock starts with that lock held for ever.
void InSecondProgram(const std::function<void()> &log, const std::function<void()> &alongside = {})
{
    const pid_t child = ::fork();
    if (child == 0) {
        CloseLogFile(); // the file inherited is this process's, not the second program's
        SetLogOptions(LOG_DEBUG, 1 << 26);
        OpenLogFile("Test_Log.txt");
        log();
        CloseLogFile();
        ::_exit(0);
    }
    if (alongside)
        alongside();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The indices of each program's entries in the order the log holds them; `whole` says whether the
// log is nothing but whole entries of ProgramEntryText, one after the other.
std::map<std::string, std::vector<int>> ProgramEntries(const std::string &text, bool &whole)
{
    const std::regex heading(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} \| WARNING \| C(\w+)\.Run)");
    std::map<std::string, std::vector<int>> entries;
    whole = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t headingEnd = text.find('\n', at);
        std::smatch match;
        const std::string headingText = text.substr(at, headingEnd - at);
        if (headingEnd == std::string::npos || !std::regex_match(headingText, match, heading))
            return entries;
        const std::string program = match[1];
        const std::size_t end = text.find("\n\n", headingEnd + 1);
        if (end == std::string::npos)
            return entries;
        const std::string body = text.substr(headingEnd + 1, end - headingEnd - 1);
        const int index = std::atoi(body.c_str() + std::min(body.size(), program.size() + 1));
        if (body != ProgramEntryText(program, index))
            return entries;
        entries[program].push_back(index);
        at = end + 2;
    }
    whole = true;
    return entries;
}

std::vector<int> Indices(int from, int to)
{
    std::vector<int> indices;
    for (int i = from; i < to; ++i)
        indices.push_back(i);
    return indices;
}

// A second program that starts while the first writes its log adds its entries to the file: the
// first program's earlier entries stay, and its later ones follow at the end of the file, not
// where its own last entry ended.
TEST_F(LoggerTest, ASecondProgramsStartKeepsTheFirstProgramsEntries)
{
    const std::string path = Open(LOG_DEBUG, 1 << 26);
    LogProgramEntries("First", 0, 3);
    InSecondProgram([] { LogProgramEntries("Second", 0, 1); });
    LogProgramEntries("First", 3, 4);
    const std::string text = ReadFileText(path);
    EXPECT_EQ(text.find('\0'), std::string::npos) << "NUL bytes";
    bool whole = false;
    const auto entries = ProgramEntries(text, whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(entries, (std::map<std::string, std::vector<int>>{{"First", Indices(0, 4)}, {"Second", {0}}}));
    // Once neither program has it open, the next start empties it.
    CloseLogFile();
    Open(LOG_DEBUG, 1 << 26);
    EXPECT_EQ(ReadFileText(path), "");
}

TEST_F(LoggerTest, TwoProgramsWritingAtOnceNeverCutIntoEachOthersEntries)
{
    const std::string path = Open(LOG_DEBUG, 1 << 26);
    InSecondProgram([] { LogProgramEntries("Second", 0, 300); }, [] { LogProgramEntries("First", 0, 300); });
    const std::string text = ReadFileText(path);
    EXPECT_EQ(text.find('\0'), std::string::npos) << "NUL bytes";
    bool whole = false;
    const auto entries = ProgramEntries(text, whole);
    EXPECT_TRUE(whole) << "an entry was cut";
    EXPECT_EQ(entries,
              (std::map<std::string, std::vector<int>>{{"First", Indices(0, 300)}, {"Second", Indices(0, 300)}}));
}

TEST_F(LoggerTest, EntriesAfterCloseAreDropped)
{
    const std::string path = Open(LOG_DEBUG, 1 << 20);
    CloseLogFile();
    LogEntry(LOG_CRITICAL, "C", "M", "late");
    LogErrorEntry(LOG_CRITICAL, 3, "C", "M", "late");
    EXPECT_EQ(ReadFileText(path), "");
}

TEST_F(LoggerTest, EntryBelowThresholdNeverWaitsForTheLock)
{
    Open(LOG_WARNING, 1 << 20);
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE held = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE holder = StartThread([&] {
        CSingleLock lock(&LogLock());
        SetEvent(held);
        WaitForSingleObject(release, testing_support::ScaledMs(10000));
    });
    ASSERT_EQ(WaitForSingleObject(held, testing_support::ScaledMs(5000)), WAIT_OBJECT_0);
    HANDLE writer = StartThread([] { LogEntry(LOG_INFO, "C", "M", "below"); });
    EXPECT_EQ(WaitForSingleObject(writer, testing_support::ScaledMs(5000)), WAIT_OBJECT_0) << "blocked on the log lock";
    SetEvent(release);
    for (HANDLE handle : {writer, holder}) {
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
    }
    CloseHandle(release);
    CloseHandle(held);
}
