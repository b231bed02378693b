#include "platform/sync/Process.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

bool StartDetachedProcess(const std::vector<std::string> &arguments, const std::string &workingFolder)
{
    if (arguments.empty())
        return false;
    // Built before the fork: the child of a threaded process may only make async-signal-safe calls.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const char *folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (fork() == 0) {
            if (folder == nullptr || chdir(folder) == 0)
                execv(argv[0], argv.data());
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace platform
