#pragma once
// The system's sleep and wake-up as the process's main window hears of them on Windows:
// WM_POWERBROADCAST with PBT_APMSUSPEND before the system sleeps and PBT_APMRESUMEAUTOMATIC once
// it has woken, posted to the main window (MainWindow.h) when logind announces them with its
// PrepareForSleep signal on the system bus. Without that bus (or logind) nothing is posted.
//
// The watch is worth only the power events: losing its bus (the bus daemon restarted or ended)
// never ends the process. The loss is logged once, and the watch's thread connects again every
// rewatch interval until the bus is back (or the watch goes).

#include "platform/win/Types.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

constexpr WPARAM PBT_APMSUSPEND = 4;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 18;

class CPowerEventWatch {
public:
    // Where the watch says that it lost its bus and that it watches again; any thread calls it.
    using LogWriter = void (*)(const std::string &line);
    static constexpr DWORD kRewatchIntervalMs = 10000;

    // Listens on the system bus, or on the bus at `busAddress` when one is given.
    explicit CPowerEventWatch(const std::string &busAddress = "", LogWriter log = nullptr,
                              DWORD rewatchIntervalMs = kRewatchIntervalMs);
    // Stops listening and waits for the listening thread.
    ~CPowerEventWatch();
    CPowerEventWatch(const CPowerEventWatch &) = delete;
    CPowerEventWatch &operator=(const CPowerEventWatch &) = delete;

    // False when the bus could not be reached at the start, or while it is lost.
    bool IsWatching() const { return m_watching; }

private:
    struct SListener;
    // Connects and subscribes; null when the bus cannot be reached.
    std::unique_ptr<SListener> Listen() const;
    // The listening thread: runs the listener's loop, and after a loss listens again.
    void Run(std::unique_ptr<SListener> listener);
    void Log(const std::string &line) const;
    // Waits the rewatch interval; false when the watch is stopping.
    bool PauseBeforeRewatch();

    const std::string m_busAddress;
    const LogWriter m_log;
    const DWORD m_rewatchIntervalMs;
    std::atomic<bool> m_watching{false};
    std::mutex m_lock; // the two below
    bool m_stopping = false;
    SListener *m_current = nullptr; // the listener whose loop runs, so that the stop can leave it
    std::condition_variable m_stop;
    std::thread m_thread;
};
