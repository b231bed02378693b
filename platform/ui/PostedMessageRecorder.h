#pragma once
// Test seam: records every message posted to one window (PostMessage from any thread), in the
// order posted, beside its normal delivery, for as long as the recorder lives. Tests read the
// record or wait until a message arrives in it.

#include "platform/ui/Messages.h"

#include <condition_variable>
#include <mutex>
#include <vector>

class CPostedMessageRecorder {
public:
    explicit CPostedMessageRecorder(HWND hwnd);
    ~CPostedMessageRecorder();
    CPostedMessageRecorder(const CPostedMessageRecorder &) = delete;
    CPostedMessageRecorder &operator=(const CPostedMessageRecorder &) = delete;

    std::vector<MSG> Messages();
    // Blocks until `message` has been posted (or was already); false when it is not posted within
    // `milliseconds`.
    bool WaitFor(UINT message, DWORD milliseconds);

    // Called by PostMessage for every message posted to a window.
    static void NotePosted(const MSG &message);

private:
    const HWND m_hwnd;
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::vector<MSG> m_messages;
};
