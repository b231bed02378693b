/*
 * Queues dialled numbers and saves them one by one on a single worker thread. Add fills the queue
 * and sets the wake event, Run empties it, and Stop raises the flag and waits for Run to finish.
 * The lock covers the queue, the thread handle and the flag, but is not held while a number is
 * saved or its callback runs, so Add and Pending need not wait for the store.
 */
#include "control/DialHistoryWriter.h"

#include "core/Logger.h"

#include <utility>

namespace {

constexpr const char *kWriterClassName = "CDialHistoryWriter";

} // namespace

CDialHistoryWriter::CDialHistoryWriter(Save save)
    : m_save(std::move(save)), m_wake(CreateEvent(nullptr, FALSE, FALSE, nullptr))
{
}

CDialHistoryWriter::~CDialHistoryWriter()
{
    Stop();
    CloseHandle(m_wake);
}

void CDialHistoryWriter::Add(const std::string &number, std::function<void()> done)
{
    {
        CSingleLock lock(&m_lock);
        if (!m_stopping) {
            m_queue.push_back({number, std::move(done)});
            // Tested under the lock, so two callers cannot both start a thread.
            if (!m_thread)
                m_thread = StartThread([this] { Run(); });
            SetEvent(m_wake);
            return;
        }
    }
    SaveEntry({number, std::move(done)}, 1);
}

std::vector<std::string> CDialHistoryWriter::Pending() const
{
    CSingleLock lock(&m_lock);
    std::vector<std::string> numbers;
    for (const SEntry &entry : m_queue)
        numbers.push_back(entry.number);
    return numbers;
}

void CDialHistoryWriter::Stop()
{
    HANDLE thread = nullptr;
    {
        CSingleLock lock(&m_lock);
        m_stopping = true;
        // Taking the handle out lets a second Stop, such as the destructor's, return without
        // waiting on or closing it again.
        thread = std::exchange(m_thread, nullptr);
    }
    if (!thread)
        return;
    SetEvent(m_wake);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

void CDialHistoryWriter::Run()
{
    for (;;) {
        WaitForSingleObject(m_wake, INFINITE);
        // One wake can stand for several numbers, as an auto-reset event does not count, so the
        // queue is emptied each time.
        for (;;) {
            SEntry entry;
            int attempts = kAttempts;
            {
                CSingleLock lock(&m_lock);
                if (m_queue.empty())
                    break;
                // Copied, not popped: the number stays listed by Pending until SaveEntry has
                // returned.
                entry = m_queue.front();
                if (m_stopping)
                    attempts = 1;
            }
            SaveEntry(entry, attempts);
            CSingleLock lock(&m_lock);
            m_queue.pop_front();
        }
        // Once the flag is set Add no longer queues, so an empty queue here stays empty.
        CSingleLock lock(&m_lock);
        if (m_stopping && m_queue.empty())
            return;
    }
}

void CDialHistoryWriter::SaveEntry(const SEntry &entry, int attempts)
{
    bool saved = false;
    for (int attempt = 0; attempt < attempts && !saved; ++attempt)
        saved = m_save(entry.number);
    if (!saved)
        LogEntry(LOG_ERROR, kWriterClassName, "SaveEntry",
                 "The dialled number " + entry.number + " could not be added to the dial history after " +
                     std::to_string(attempts) + " tries: the user's settings stayed busy or could not be written.");
    if (entry.done)
        entry.done();
}
