#pragma once
// The command loop of the stand-in programs: reads standard input a line at a time to its end,
// skips blank lines, and writes the lines that `run` answers, flushed after each command. With
// `acknowledged` each answer ends with "ok <line number>", so that a driver knows when a command
// without an answer is done.

#include <functional>
#include <string>
#include <vector>

namespace standin {

using CommandRunner = std::function<std::vector<std::string>(int lineNumber, const std::string &line)>;

void RunCommandLines(const CommandRunner &run, bool acknowledged);

} // namespace standin
