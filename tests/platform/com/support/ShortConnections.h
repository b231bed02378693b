#pragma once
// Clients of the test local object that each live for one short connection, one after the other,
// each on a bus connection of its own (testing/bus/RawBusPeer.h): each creates the object, advises
// a sink, has the object fire an event at it, unadvises, releases the object and closes its
// connection, as a client process that starts and ends does. The test server program's
// "-ShortConnections N".

// 0 when all `count` connections went through, 1 at the first step that failed.
int RunShortConnections(unsigned count);
