#pragma once
// What the socket reader hands its results to (the socket manager implements it). Both calls
// run on the reader thread, one at a time, in arrival order.

class CGenericMessage;

class ISocketHandler {
public:
    virtual ~ISocketHandler() = default;
    // A received message; it belongs to the reader and is deleted when the call returns, so the
    // handler copies what it keeps. True when it was handled.
    virtual bool ProcessMessage(CGenericMessage *message) = 0;
    // The connection has ended (or received documents can no longer be saved).
    virtual void ProcessSocketShutdown() = 0;
};
