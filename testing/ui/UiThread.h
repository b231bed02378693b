#pragma once
// Test support: a thread that builds windows in `body`, then runs its message loop until the object goes;
// `m_end` runs on it after the loop (to destroy what `body` made there).

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"

#include <functional>

class CUiThread {
public:
    explicit CUiThread(std::function<void()> body)
    {
        HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_thread = StartThread(
            [this, ready, body = std::move(body)] {
                body();
                SetEvent(ready);
                RunMessageLoop();
                m_end();
            },
            &m_threadId);
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    ~CUiThread()
    {
        PostThreadMessage(m_threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    CUiThread(const CUiThread &) = delete;
    CUiThread &operator=(const CUiThread &) = delete;

    std::function<void()> m_end = [] {};
    DWORD m_threadId = 0;

private:
    HANDLE m_thread = nullptr;
};
