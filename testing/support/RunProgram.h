#pragma once
// Runs another program of a test to its end, started by argument vector with this process's
// environment. Its output is read until every writer has closed it, so the program must leave no
// process behind that holds it.

#include <string>
#include <vector>

namespace testing_support {

struct SProgramRun {
    int exitCode = -1; // -1 when it could not be started or did not exit by itself
    std::string output; // what it wrote to standard output and standard error
};

SProgramRun RunProgram(const std::vector<std::string> &argv);

} // namespace testing_support
