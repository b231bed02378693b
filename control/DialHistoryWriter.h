#pragma once
// Saves dialled numbers to the user's dial history on a thread of its own, in the order dialled,
// so that the thread that dials (the user-interface thread, which serves every client call) never
// waits for the settings store: another process of the user may hold the store for longer than
// its busy time-out. A save that fails (the store stayed busy) is tried again, kAttempts times in
// all, each try waiting for the store up to its busy time-out, so a save is made once the store is
// free; one that never lands is logged. A number's `done` callback runs on the writer's thread
// once its save has landed or been logged as failed.
//
// A number is pending from Add until then: Pending() lists those numbers oldest first, so that the
// history shown includes them. Stop() ends the thread after the numbers queued, each tried once.

#include "platform/sync/CriticalSection.h"
#include "platform/sync/Waitable.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class CDialHistoryWriter {
public:
    static constexpr int kAttempts = 3;
    // Adds one number to the stored history; false when the save did not land.
    using Save = std::function<bool(const std::string &number)>;

    explicit CDialHistoryWriter(Save save);
    ~CDialHistoryWriter();
    CDialHistoryWriter(const CDialHistoryWriter &) = delete;
    CDialHistoryWriter &operator=(const CDialHistoryWriter &) = delete;

    // Queues the number; the thread starts with the first one. After Stop the number is saved here.
    void Add(const std::string &number, std::function<void()> done);
    std::vector<std::string> Pending() const;
    void Stop();

private:
    struct SEntry {
        std::string number;
        std::function<void()> done;
    };
    void Run();
    // Saves one entry, `attempts` tries at most, logs a failure, then calls its `done`.
    void SaveEntry(const SEntry &entry, int attempts);

    Save m_save;
    mutable CCriticalSection m_lock; // guards everything below
    std::deque<SEntry> m_queue;      // the front is being saved
    HANDLE m_thread = nullptr;
    HANDLE m_wake = nullptr; // auto-reset: a number was queued, or the writer is stopping
    bool m_stopping = false;
};
