#pragma once
// The application controller's side of the main window's timers: the window calls these on its
// own thread when a timer of the controller fires.

class ITimerEventCallback {
public:
    virtual ~ITimerEventCallback() = default;

    // The keep-alive tick (and the offline tick while the network is down).
    virtual void OnKeepAliveTimer() = 0;
    // The login time-out: the registration did not complete in time.
    virtual void OnDisconnectTimer() = 0;
    // Kept in its place for the interface's order; does nothing.
    virtual void OnReservedTimer() {}
};
