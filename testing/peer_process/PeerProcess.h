#pragma once
// Another process of a test, talked to through its standard input and output: lines written to
// it, lines read from it (collected by a thread of their own, which also hands each line to an
// observer as it comes, and tells it when the output ends: the process ended or closed it).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace qxsp_test {

// Called on the reader thread, outside the process's lock.
struct SPeerObserver {
    std::function<void(const std::string &line)> line;
    std::function<void()> ended;
};

class CPeerProcess {
public:
    explicit CPeerProcess(const std::vector<std::string> &argv, SPeerObserver observer = {});
    // Closes its input and waits for it to end (kills it when it does not end in time).
    ~CPeerProcess();
    CPeerProcess(const CPeerProcess &) = delete;
    CPeerProcess &operator=(const CPeerProcess &) = delete;

    pid_t Pid() const { return m_pid; }
    void Send(const std::string &line);
    void CloseInput();
    void Kill();
    // Closes its input and waits for it to end: its exit code, or -1 when it did not end by
    // itself in time (it is then killed) or was killed.
    int Wait();
    // Wait, while serving this thread's messages: a client that stops serving them would hold the
    // process in an event call to it until that call ends.
    int WaitServingMessages();

    std::vector<std::string> Lines();
    // Waits until a line equals `line` (or, with `prefix`, starts with it); false after 20 s.
    bool WaitForLine(const std::string &line, bool prefix = false);
    // Waits until `condition` holds for the lines; false after 20 s.
    bool WaitFor(const std::function<bool(const std::vector<std::string> &)> &condition);
    // The lines that start with `prefix`, without it.
    std::vector<std::string> LinesStartingWith(const std::string &prefix);
    static std::vector<std::string> StartingWith(const std::vector<std::string> &lines,
                                                 const std::string &prefix);
    // Waits until at least `count` lines start with `prefix`; false after 20 s.
    bool WaitForCount(const std::string &prefix, std::size_t count);

private:
    SPeerObserver m_observer;
    pid_t m_pid = -1;
    int m_input = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

} // namespace qxsp_test
