/*
 * Keeps a process-wide list of living recorders and copies each posted message into those that
 * watch its window. Constructor and destructor enter and remove the recorder, and NotePosted walks
 * the list on the posting thread. The list has one lock and each recorder another for its
 * messages; NotePosted takes the list's lock first.
 */
#include "platform/ui/PostedMessageRecorder.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

struct SRecorders {
    std::mutex lock;
    std::vector<CPostedMessageRecorder *> recorders;
    std::atomic<bool> any{false}; // lets every post without a recorder pass at the cost of one load
};

SRecorders &Recorders()
{
    // Never freed, so a post made while the process's statics are being destroyed still finds a
    // valid list.
    static auto *recorders = new SRecorders;
    return *recorders;
}

} // namespace

CPostedMessageRecorder::CPostedMessageRecorder(HWND hwnd) : m_hwnd(hwnd)
{
    std::lock_guard lock(Recorders().lock);
    Recorders().recorders.push_back(this);
    Recorders().any = true;
}

CPostedMessageRecorder::~CPostedMessageRecorder()
{
    std::lock_guard lock(Recorders().lock);
    std::erase(Recorders().recorders, this);
    Recorders().any = !Recorders().recorders.empty();
}

std::vector<MSG> CPostedMessageRecorder::Messages()
{
    std::lock_guard lock(m_lock);
    return m_messages;
}

bool CPostedMessageRecorder::WaitFor(UINT message, DWORD milliseconds)
{
    std::unique_lock lock(m_lock);
    // The predicate looks through the whole record, so a message posted before the call counts and
    // a wake-up for another message does not end the wait.
    return m_posted.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
        return std::any_of(m_messages.begin(), m_messages.end(), [&](const MSG &m) { return m.message == message; });
    });
}

void CPostedMessageRecorder::NotePosted(const MSG &message)
{
    if (!Recorders().any.load())
        return;
    // Held through the whole walk, notification included: a recorder's destructor needs this lock
    // too, so none can vanish while it is being used.
    std::lock_guard lock(Recorders().lock);
    for (auto *recorder : Recorders().recorders) {
        if (recorder->m_hwnd != message.hwnd)
            continue;
        {
            std::lock_guard own(recorder->m_lock);
            recorder->m_messages.push_back(message);
        }
        recorder->m_posted.notify_all();
    }
}
