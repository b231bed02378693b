/*
 * Polls for a live network and reports each success to the owner. A wake-up event cuts the wait
 * between checks short when the thread is stopped.
 */
#include "connection/NetworkDetectionThread.h"

#include "platform/net/NetworkAlive.h"

bool IsNetworkAvailable()
{
    DWORD flags = NETWORK_ALIVE_LAN | NETWORK_ALIVE_WAN;
    return IsNetworkAlive(&flags) != FALSE;
}

CNetworkDetectionThread::~CNetworkDetectionThread()
{
    if (m_wakeUp)
        CloseHandle(m_wakeUp);
}

void CNetworkDetectionThread::Initialize(INetworkEventCallback *owner, DWORD interval)
{
    m_owner = owner;
    m_interval = interval;
    // A repeated call keeps the existing event and changes only the owner and interval.
    if (!m_wakeUp)
        m_wakeUp = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

void CNetworkDetectionThread::Command()
{
    if (IsNetworkAvailable() && m_owner)
        m_owner->OnNetworkChanged();
    WaitForSingleObject(m_wakeUp, m_interval);
    // The event is manual-reset, so left signalled it would end the next wait at once.
    ResetEvent(m_wakeUp);
}

void CNetworkDetectionThread::Stop()
{
    // The run flag goes first, so a thread woken from its wait ends without another check.
    SetRunFlag(false);
    SetEvent(m_wakeUp);
    TerminateThread();
}
