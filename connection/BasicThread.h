#pragma once
// Base of the long-running workers of the server connection. A subclass supplies one step of
// work, Command; the base runs it in a loop on a thread of its own while IsRunning holds.
// TerminateThread clears the run flag and waits for the thread to finish its current step;
// the subclass makes that step return promptly first (sets its event, closes its socket).
// No thread is ever killed. The owner stops a running thread before destroying the object.

#include "platform/sync/CriticalSection.h"
#include "platform/sync/Waitable.h"

class CBasicThread {
public:
    CBasicThread() = default;
    virtual ~CBasicThread();
    CBasicThread(const CBasicThread &) = delete;
    CBasicThread &operator=(const CBasicThread &) = delete;

    // Starts the worker thread unless one is already held.
    virtual void Start();
    // Clears the run flag and waits for the worker to end; never called on the worker itself.
    virtual void TerminateThread();
    virtual bool IsRunning();
    // Waits at most `milliseconds` for the worker to end by itself; true when it has (or none
    // was started). The run flag stays as it is.
    bool WaitForEnd(DWORD milliseconds);
    // Called once on the worker thread before and after the loop.
    virtual void OnThreadStart() {}
    virtual void OnThreadEnd() {}
    // One step of work.
    virtual void Command() = 0;

    bool GetRunFlag();
    void SetRunFlag(bool run);

private:
    static DWORD ThreadProc(LPVOID object);
    void Run();

    HANDLE m_thread = nullptr;
    bool m_run = false;
    CCriticalSection m_runLock;
};
