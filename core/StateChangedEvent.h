#pragma once
// Base of every event a subject hands to its observers. Events carry no common data; each
// subject defines its own event class and observers cast by the subject id they receive.

class IStateChangedEvent {
public:
    virtual ~IStateChangedEvent() = default;
};
