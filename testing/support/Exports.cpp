/*
 * Compares the names a shared library defines in its dynamic symbol table with the names in a text
 * list. RunNm starts nm as a child and collects its output through a pipe, DefinedDynamicSymbols
 * and ExportListNames each reduce text to a sorted set of names, and ExpectExportsMatchList takes
 * the difference both ways. Trouble is recorded as a gtest failure, not thrown, so the callers go
 * on with whatever text was read.
 */
#include "testing/support/Exports.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testing_support {

namespace {

// Runs `nm -D --defined-only PATH` and returns what it prints; fails the test when it cannot run.
std::string RunNm(const std::string &libraryPath)
{
    int output[2];
    if (::pipe(output) != 0) {
        ADD_FAILURE() << "no pipe for nm";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string path = libraryPath;
    char nm[] = "nm", dynamic[] = "-D", defined[] = "--defined-only";
    char *arguments[] = {nm, dynamic, defined, path.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "nm", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    // read reports the end only when every write end is closed, so the parent has to close its own
    // copy first; otherwise this loop would never finish.
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(output[0]);
    int status = 0;
    // The wait comes after the pipe is drained: a child with more to print than the pipe holds
    // would block while this waited for it. After a failed spawn the test stops at its first part,
    // and nothing is waited for.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "nm -D --defined-only " << libraryPath << " failed";
    return text;
}

} // namespace

std::set<std::string> DefinedDynamicSymbols(const std::string &libraryPath)
{
    // Lines are "ADDRESS TYPE NAME"; a versioned name carries "@VERSION".
    std::set<std::string> names;
    std::istringstream lines(RunNm(libraryPath));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line "0000000000001139 T Foo@@V1" adds "Foo"; a name without "@" is kept whole, as
        // find then gives npos. A line with fewer than three fields adds nothing.
        if (fields >> address >> type >> name)
            names.insert(name.substr(0, name.find('@')));
    }
    return names;
}

std::set<std::string> ExportListNames(const std::string &listPath)
{
    std::set<std::string> names;
    std::istringstream lines(ReadFileText(listPath));
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string name;
        if (fields >> name)
            names.insert(name);
    }
    return names;
}

void ExpectExportsMatchList(const std::string &libraryPath, const std::string &listPath)
{
    const auto exported = DefinedDynamicSymbols(libraryPath);
    const auto listed = ExportListNames(listPath);
    // ReadFileText gives "" for a file it cannot read, and an empty list would match a library
    // whose symbols could not be read either.
    EXPECT_FALSE(listed.empty()) << listPath << " lists nothing";
    std::vector<std::string> missing, extra;
    // set_difference needs both ranges sorted alike, which std::set provides. With {A, B} listed
    // and {B, C} exported, missing gets A and extra gets C.
    std::set_difference(listed.begin(), listed.end(), exported.begin(), exported.end(), std::back_inserter(missing));
    std::set_difference(exported.begin(), exported.end(), listed.begin(), listed.end(), std::back_inserter(extra));
    auto join = [](const std::vector<std::string> &names) {
        std::string text;
        for (const auto &name : names)
            text += " " + name;
        return text;
    };
    EXPECT_TRUE(missing.empty()) << libraryPath << " lacks listed exports:" << join(missing);
    EXPECT_TRUE(extra.empty()) << libraryPath << " exports what " << listPath << " does not list:" << join(extra);
}

} // namespace testing_support
