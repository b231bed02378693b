/*
 * Runs another program as a child process with its standard input and output joined to pipes. A
 * reader thread cuts the output into lines, stores them under m_lock and wakes the waiting calls,
 * which check their conditions against all lines received so far. Closing the input is the request
 * to end; Wait() then collects the exit code, or kills the child when its time is up. m_pid and
 * m_input go back to -1 once the process is reaped or the pipe closed, which makes later calls
 * harmless repeats.
 */
#include "testing/peer_process/PeerProcess.h"

#include "testing/support/Deadline.h"
#include "testing/support/MessagePump.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace qxsp_test {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// A process that does not end is shown as its threads' stacks on the test's error output, so a
// hang seen once (on a loaded CI machine, say) can be understood from the log. Needs gdb.
void PrintThreadStacks(pid_t pid)
{
    // The order of the redirections matters: standard output first goes to the test's error
    // output, and only then is gdb's own error output dropped. The other way round, the stacks
    // would be lost too.
    const std::string command = "gdb -p " + std::to_string(pid) +
                                " -batch -nx -ex 'thread apply all bt' 1>&2 2>/dev/null </dev/null";
    std::fprintf(stderr, "process %d did not end; its threads:\n", static_cast<int>(pid));
    (void)!std::system(command.c_str());
}

} // namespace

CPeerProcess::CPeerProcess(const std::vector<std::string> &argv, SPeerObserver observer)
    : m_observer(std::move(observer))
{
    int toChild[2], fromChild[2];
    // Close-on-exec, so that a process started later does not hold this one's input open.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        // The copies made by dup2 do not carry close-on-exec, so 0 and 1 survive execv.
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            close(fd);
        // The pointers lead into the caller's strings, which execv needs intact. It does not
        // search PATH, so argv[0] must be a usable path.
        std::vector<char *> args;
        for (const auto &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit skips the exit handlers and output buffers copied from the parent. Wait() returns
        // this 127 when the program could not be started.
        _exit(127);
    }
    // If the parent kept the write end of the output pipe open, the reader would never see the
    // output end.
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    const int output = fromChild[0];
    m_reader = std::thread([this, output] {
        std::string line;
        char buffer[4096];
        ssize_t count;
        // A read may stop in the middle of a line, so `line` lives across reads: "ab" and then
        // "c\n" gives "abc". Text after the last newline is not stored.
        while ((count = read(output, buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < count; ++i) {
                if (buffer[i] != '\n') {
                    line += buffer[i];
                    continue;
                }
                {
                    // The lock ends before the observer is called, so an observer may call Lines()
                    // without deadlock and finds the new line there.
                    std::lock_guard lock(m_lock);
                    m_lines.push_back(line);
                    m_changed.notify_all();
                }
                if (m_observer.line)
                    m_observer.line(line);
                line.clear();
            }
        }
        close(output);
        if (m_observer.ended)
            m_observer.ended();
    });
}

CPeerProcess::~CPeerProcess()
{
    // The process has to end first: join() returns only when the reader sees the end of the
    // output.
    Wait();
    if (m_reader.joinable())
        m_reader.join();
}

int CPeerProcess::Wait()
{
    CloseInput();
    if (m_pid <= 0)
        return -1;
    // Given time to end on its own, then ended.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + testing_support::Scaled(kPatience);
    // WNOHANG gives 0 while the child still runs.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The stacks can be taken only while the process lives, so this comes before the kill;
            // the waitpid after it reaps the child.
            PrintThreadStacks(m_pid);
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CPeerProcess::WaitServingMessages()
{
    CloseInput();
    int status = 0;
    bool ended = false; // waitpid reports an end only once
    // The condition keeps `ended` once it is true, so a further check does not ask for a child
    // already reaped. If time runs out, Wait() gives the process a fresh period before killing it.
    testing_support::PumpMessagesUntil(
        [&] { return ended = ended || (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid); },
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());
    if (!ended)
        return Wait();
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CPeerProcess::Send(const std::string &line)
{
    const std::string text = line + "\n";
    if (m_input >= 0)
        (void)!write(m_input, text.data(), text.size());
}

void CPeerProcess::CloseInput()
{
    if (m_input >= 0)
        close(m_input);
    // A second call must not close a descriptor number that has since been given to something
    // else.
    m_input = -1;
}

void CPeerProcess::Kill()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

std::vector<std::string> CPeerProcess::Lines()
{
    std::lock_guard lock(m_lock);
    return m_lines;
}

bool CPeerProcess::WaitFor(const std::function<bool(const std::vector<std::string> &)> &condition)
{
    std::unique_lock lock(m_lock);
    // The condition is checked at once and after each new line, with m_lock held, so it must use
    // the lines passed to it and not call Lines().
    return m_changed.wait_for(lock, testing_support::Scaled(kPatience), [&] { return condition(m_lines); });
}

bool CPeerProcess::WaitForLine(const std::string &wanted, bool prefix)
{
    return WaitFor([&](const std::vector<std::string> &lines) {
        // Searches from the first line on, so a line that came before the call also counts. rfind
        // from position 0 matches only at the start.
        for (const auto &line : lines)
            if (prefix ? line.rfind(wanted, 0) == 0 : line == wanted)
                return true;
        return false;
    });
}

std::vector<std::string> CPeerProcess::LinesStartingWith(const std::string &prefix)
{
    return StartingWith(Lines(), prefix);
}

bool CPeerProcess::WaitForCount(const std::string &prefix, std::size_t count)
{
    return WaitFor(
        [&](const std::vector<std::string> &lines) { return StartingWith(lines, prefix).size() >= count; });
}

std::vector<std::string> CPeerProcess::StartingWith(const std::vector<std::string> &lines,
                                                    const std::string &prefix)
{
    std::vector<std::string> found;
    // With the prefix "shown " the line "shown 5" gives "5".
    for (const auto &line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line.substr(prefix.size()));
    return found;
}

} // namespace qxsp_test
