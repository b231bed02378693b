/*
 * Checks that debug output goes to the file named by an environment variable, one line per call,
 * and nowhere when the variable is unset. The fixture points the variable at a file below the
 * test's state root, and the tests read that file back as a whole or line by line. The cost of an
 * unheard line and the behaviour under concurrent writers are checked as well.
 */
#include "platform/win/DebugOutput.h"

#include "testing/support/AllocationCount.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class DebugOutputTest : public testing_support::StateRootTest {
protected:
    DebugOutputTest() : m_path(StateRootPath() + "/debug.log") {}
    // The environment belongs to the whole process, so the variable is removed before another test
    // can inherit it.
    ~DebugOutputTest() override { ::unsetenv("QX_DEBUG_OUTPUT"); }

    void Listen() { ::setenv("QX_DEBUG_OUTPUT", m_path.c_str(), 1); }
    // Splits at line feeds and drops them; a feed at the very end adds no empty entry.
    std::vector<std::string> Lines() const
    {
        std::istringstream text(testing_support::ReadFileText(m_path));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    const std::string m_path;
};

TEST_F(DebugOutputTest, EachCallIsOneLineInAPrivateFile)
{
    Listen();
    OutputDebugStringA("CQXMapiContactLoader - 1\n");
    OutputDebugStringA("no line feed");
    OutputDebugStringW(u"wide \u00e4");
    OutputDebugStringA(nullptr);
    // A text without a line feed gets one, wide text arrives as UTF-8, and null gives an empty
    // line, which is the second of the two feeds at the end.
    EXPECT_EQ(testing_support::ReadFileText(m_path), "CQXMapiContactLoader - 1\nno line feed\nwide \u00e4\n\n");
    struct stat status{};
    ASSERT_EQ(::stat(m_path.c_str(), &status), 0);
    // The mask strips the file type and leaves the permission bits: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(DebugOutputTest, NothingIsWrittenWithoutTheVariable)
{
    ::unsetenv("QX_DEBUG_OUTPUT");
    OutputDebugStringA("lost\n");
    OutputDebugStringW(u"lost");
    EXPECT_FALSE(std::filesystem::exists(m_path));
    // The directory is checked too, so output under another file name would also be noticed.
    EXPECT_TRUE(std::filesystem::is_empty(StateRootPath()));
}

// A program may write a step for each of thousands of items: unheard, a line costs no allocation.
TEST_F(DebugOutputTest, ALineNobodyListensToAllocatesNothing)
{
    using testing_support::AllocationsOfThisThread;
    if (!AllocationsOfThisThread())
        GTEST_SKIP() << "this build cannot count allocations";
    ::unsetenv("QX_DEBUG_OUTPUT");
    const std::uint64_t before = *AllocationsOfThisThread();
    // Both texts exceed the usual inline capacity of std::string, so a hidden copy would show up
    // in the count.
    OutputDebugStringA("a step of a long scan, longer than a short string\n");
    OutputDebugStringW(u"a step of a long scan, longer than a short string");
    EXPECT_EQ(*AllocationsOfThisThread() - before, 0u);
}

TEST_F(DebugOutputTest, LinesOfFourThreadsArriveWhole)
{
    // The variable is set before any thread starts, since changing the environment while others
    // read it is a race.
    Listen();
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Long lines, so that a line written in pieces would show.
            const std::string body(3000, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i)
                OutputDebugStringA((std::to_string(t) + ":" + std::to_string(i) + ":" + body + "\n").c_str());
        });
    for (auto &thread : threads)
        thread.join();

    const auto lines = Lines();
    ASSERT_EQ(lines.size(), std::size_t(kThreads * kLines));
    // A missing key starts at 0, which is the first index each thread writes.
    std::map<int, int> next; // each thread's lines in its own order
    for (const auto &line : lines) {
        const int t = line[0] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 20);
        // The search starts behind the first colon. For 3:17:ddd it finds position 4, so the index
        // is the two characters from position 2, and the body follows the colon.
        const auto second = line.find(':', 2);
        EXPECT_EQ(std::stoi(line.substr(2, second - 2)), next[t]++);
        EXPECT_EQ(line.substr(second + 1), std::string(3000, static_cast<char>('a' + t)));
    }
}

} // namespace
