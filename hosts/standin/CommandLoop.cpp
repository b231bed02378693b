/*
 * Turns standard input into numbered commands for a callback and prints what it answers, until
 * input ends.
 */
#include "hosts/standin/CommandLoop.h"

#include <iostream>

namespace standin {

void RunCommandLines(const CommandRunner &run, bool acknowledged)
{
    int number = 0;
    for (std::string line; std::getline(std::cin, line);) {
        // Counted before the blank test, so numbers match input lines: after one blank line comes
        // 2.
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        for (const std::string &answer : run(number, line))
            std::cout << answer << '\n';
        if (acknowledged)
            std::cout << "ok " << number << '\n';
        std::cout.flush();
    }
}

} // namespace standin
