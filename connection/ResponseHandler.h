#pragma once
// What a controller implements to receive the server's messages of one category (session, call,
// service or contact) from the socket manager. Called on the socket reader thread, one message
// at a time, in arrival order. A registered handler must outlive the connection (or be
// unregistered before it goes).

class CGenericMessage;

class IResponseHandler {
public:
    virtual ~IResponseHandler() = default;
    // The message belongs to the reader and is deleted when the call returns: copy what is kept.
    virtual bool ProcessResponse(CGenericMessage *message) = 0;
};
