#pragma once
// Watches for the network while it is down: checks at a fixed interval and tells its owner
// each time it finds a network alive, until the owner stops it.

#include "connection/BasicThread.h"

// Told on the detection thread when a network is up. The owner must not stop the detection
// thread from inside this call (Stop waits for that thread).
class INetworkEventCallback {
public:
    virtual ~INetworkEventCallback() = default;
    virtual void OnNetworkChanged() = 0;
};

// True when a LAN or WAN connection is alive.
bool IsNetworkAvailable();

class CNetworkDetectionThread : public CBasicThread {
public:
    CNetworkDetectionThread() = default;
    ~CNetworkDetectionThread() override;

    // Keeps the owner and the interval between two checks (milliseconds) and creates the
    // wake-up event.
    void Initialize(INetworkEventCallback *owner, DWORD interval);
    // One check, then a wait of at most the interval.
    void Command() override;
    // Clears the run flag, ends the wait and waits for the thread to end. Never called on the
    // detection thread itself.
    virtual void Stop();

private:
    HANDLE m_wakeUp = nullptr; // manual reset
    INetworkEventCallback *m_owner = nullptr;
    DWORD m_interval = 5000;
};
