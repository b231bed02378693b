#include "testing/support/TaskState.h"

#include <fstream>

namespace testing_support {

char TaskState(const std::string &statFile)
{
    std::ifstream stat(statFile);
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    // "pid (name) S ...": the name may hold spaces and parentheses, so look after the last ')'.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

bool ProcessEnded(long pid)
{
    const char state = TaskState("/proc/" + std::to_string(pid) + "/stat");
    return state == 0 || state == 'Z';
}

} // namespace testing_support
