/*
 * Runs a subclass's Command over and over on a worker thread until the run flag is cleared. Start
 * raises the flag and hands the object to ThreadProc, which enters Run on the new thread;
 * TerminateThread clears the flag and waits. Both threads use the flag, so its two accessors take
 * m_runLock.
 */
#include "connection/BasicThread.h"

#include "core/Logger.h"

CBasicThread::~CBasicThread()
{
    // A thread that ended by itself (IsRunning turned false) still has its handle here.
    if (m_thread)
        CloseHandle(m_thread);
}

void CBasicThread::Start()
{
    if (m_thread)
        return;
    // Raised before the thread exists: Run tests the flag ahead of the first Command and would
    // otherwise leave its loop at once.
    SetRunFlag(true);
    m_thread = CreateThread(nullptr, 0, &CBasicThread::ThreadProc, this, 0, nullptr);
}

void CBasicThread::TerminateThread()
{
    SetRunFlag(false);
    LogEntry(LOG_DEBUG, "CBasicThread", "TerminateThread", "Waiting for thread to exit...");
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    LogEntry(LOG_DEBUG, "CBasicThread", "TerminateThread",
             "Single object received; thread terminated. (AKA Got it)");
}

bool CBasicThread::IsRunning() { return GetRunFlag(); }

bool CBasicThread::WaitForEnd(DWORD milliseconds)
{
    return !m_thread || WaitForSingleObject(m_thread, milliseconds) == WAIT_OBJECT_0;
}

bool CBasicThread::GetRunFlag()
{
    CSingleLock lock(&m_runLock);
    return m_run;
}

void CBasicThread::SetRunFlag(bool run)
{
    CSingleLock lock(&m_runLock);
    m_run = run;
}

DWORD CBasicThread::ThreadProc(LPVOID object)
{
    static_cast<CBasicThread *>(object)->Run();
    return 0;
}

void CBasicThread::Run()
{
    OnThreadStart();
    while (IsRunning()) {
        Sleep(0);
        Command();
    }
    OnThreadEnd();
}
