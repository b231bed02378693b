#pragma once
// The main window's timers as the application controller arms and stops them (intervals in
// milliseconds): keep-alive 1000, login time-out 1001, offline 1008, the typed timers 1002 to
// 1006 and the reconnect wait 1007.

class ITimerCallback {
public:
    virtual ~ITimerCallback() = default;

    virtual void StartKeepAliveTimer(int /*interval*/) {}
    virtual void StopKeepAliveTimer() {}
    virtual void StartOfflineTimer(int /*interval*/) {}
    virtual void StopOfflineTimer() {}
    virtual void StartDisconnectTimer(int /*interval*/) {}
    virtual void StopDisconnectTimer() {}
    // `type` 1 to 5 arms timer 1001 + type; any other type nothing.
    virtual void StartTypedTimer(int /*type*/, int /*interval*/) {}
    // Arms the reconnect wait when it is wanted; true when it was armed now.
    virtual bool ArmReconnectTimer() { return false; }
};
