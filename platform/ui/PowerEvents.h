#pragma once
// The system's sleep and wake-up as the process's main window hears of them on Windows:
// WM_POWERBROADCAST with PBT_APMSUSPEND before the system sleeps and PBT_APMRESUMEAUTOMATIC once
// it has woken, posted to the main window (MainWindow.h) when logind announces them with its
// PrepareForSleep signal on the system bus. Without that bus (or logind) nothing is posted.

#include "platform/win/Types.h"

#include <memory>
#include <string>

constexpr WPARAM PBT_APMSUSPEND = 4;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 18;

class CPowerEventWatch {
public:
    // Listens on the system bus, or on the bus at `busAddress` when one is given.
    explicit CPowerEventWatch(const std::string &busAddress = "");
    // Stops listening and waits for the listening thread.
    ~CPowerEventWatch();
    CPowerEventWatch(const CPowerEventWatch &) = delete;
    CPowerEventWatch &operator=(const CPowerEventWatch &) = delete;

    // False when the bus could not be reached.
    bool IsWatching() const { return m_listener != nullptr; }

private:
    struct SListener;
    std::unique_ptr<SListener> m_listener;
};
