#include "platform/sync/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

void CloseBoth(const int fds[2])
{
    close(fds[0]);
    close(fds[1]);
}

// Closes every descriptor from 3 on except `keep` and `alsoKeep` (async-signal-safe).
void CloseAllBut(int keep, int alsoKeep)
{
    const int low = std::min(keep, alsoKeep);
    const int high = std::max(keep, alsoKeep);
    const auto closeRange = [](int first, unsigned last) {
        first = std::max(first, 3);
        if (static_cast<unsigned>(first) <= last)
            syscall(SYS_close_range, static_cast<unsigned>(first), last, 0u);
    };
    if (low > 3)
        closeRange(3, static_cast<unsigned>(low - 1));
    if (high > low + 1)
        closeRange(low + 1, static_cast<unsigned>(high - 1));
    closeRange(high + 1, ~0u);
}

} // namespace

bool StartDetachedProcess(const std::vector<std::string> &arguments, const std::string &workingFolder)
{
    return StartDetachedProcess(arguments, workingFolder, nullptr);
}

bool StartDetachedProcess(const std::vector<std::string> &arguments, const std::string &workingFolder,
                          int *endWatch)
{
    if (endWatch)
        *endWatch = -1;
    if (arguments.empty())
        return false;
    // Built before the fork: the child of a threaded process may only make async-signal-safe calls.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const char *folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

    // With an end watch, the intermediate process tells the program's id and stays until this
    // process has opened a descriptor on it: the program cannot be reaped (and its id reused)
    // before that.
    int idPipe[2] = {-1, -1};
    int goPipe[2] = {-1, -1};
    if (endWatch && pipe2(idPipe, O_CLOEXEC) != 0)
        endWatch = nullptr;
    if (endWatch && pipe2(goPipe, O_CLOEXEC) != 0) {
        CloseBoth(idPipe);
        endWatch = nullptr;
    }

    const pid_t child = fork();
    if (child < 0) {
        if (endWatch) {
            CloseBoth(idPipe);
            CloseBoth(goPipe);
        }
        return false;
    }
    if (child == 0) {
        const pid_t program = fork();
        if (program == 0) {
            if (folder == nullptr || chdir(folder) == 0)
                execv(argv[0], argv.data());
            _exit(127);
        }
        if (endWatch && program > 0) {
            // Other threads' starts may have left their pipes here: let go of all but this
            // start's two ends, or a start waiting for its go pipe's end would wait for this
            // process while this one waits for it.
            CloseAllBut(idPipe[1], goPipe[0]);
            char go = 0;
            if (write(idPipe[1], &program, sizeof program) == sizeof program)
                while (read(goPipe[0], &go, 1) < 0 && errno == EINTR) {
                }
        }
        _exit(0);
    }
    if (endWatch) {
        close(idPipe[1]);
        close(goPipe[0]);
        pid_t program = 0;
        ssize_t got = 0;
        while ((got = read(idPipe[0], &program, sizeof program)) < 0 && errno == EINTR) {
        }
        if (got == sizeof program)
            *endWatch = static_cast<int>(syscall(SYS_pidfd_open, program, 0));
        close(idPipe[0]);
        close(goPipe[1]); // the intermediate process may end now
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

bool ProcessIsRunning(unsigned long processId)
{
    const auto pid = static_cast<pid_t>(processId);
    if (pid <= 0 || static_cast<unsigned long>(pid) != processId)
        return false;
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace platform
