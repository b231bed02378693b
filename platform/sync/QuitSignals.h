#pragma once
// The signals by which a desktop session, a service manager or a terminal asks a program to end
// (SIGTERM, SIGHUP, SIGINT), heard without doing anything unsafe in a signal handler: the handler
// only writes the signal's number to a pipe, and the watch's own thread reads it there and calls
// `onQuit` with it. The program can then end as its own quit does, on its own threads, instead of
// dying where it stands. One watch at a time in a process.

#include <csignal>
#include <functional>
#include <thread>

class CQuitSignalWatch {
public:
    // Called on the watch's thread, once for each signal that arrives.
    using QuitCallback = std::function<void(int signal)>;

    explicit CQuitSignalWatch(QuitCallback onQuit);
    // Gives the signals their default action back and waits for the watch's thread.
    ~CQuitSignalWatch();
    CQuitSignalWatch(const CQuitSignalWatch &) = delete;
    CQuitSignalWatch &operator=(const CQuitSignalWatch &) = delete;

    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

private:
    void Run();

    QuitCallback m_onQuit;
    int m_stop = -1; // an eventfd that ends the thread
    std::thread m_thread;
};
