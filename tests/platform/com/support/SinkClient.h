#pragma once
// A client process of the test local object that only receives its events: the test server
// program's and the COM benchmark's "-SinkClient".

// The event text that ends a sink client.
inline constexpr const char *kSinkClientStopText = "stop";

// Creates the shared object (COM starts its server), advises a sink that takes every event,
// writes "ready" on standard output and serves its messages until the event kSinkClientStopText;
// 0 then, 1 when the object or the advise failed. The calling thread is in a single-threaded
// apartment.
int RunSinkClient();
