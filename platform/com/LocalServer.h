#pragma once
// Local servers over the D-Bus session bus (one user's processes only: the session bus admits
// no other user).
//
// A server program registers its class objects with CoRegisterClassObject(CLSCTX_LOCAL_SERVER);
// each class takes the bus name "org.qx.com.C<32 hex digits of the CLSID>". A client's
// CoCreateInstance of a class that is not served in its own process asks the owner of that
// name to create the object; when the name has no owner it starts the class's LocalServer32
// program (HKEY_CLASSES_ROOT\CLSID\{...}\LocalServer32) with the embedding switch and waits,
// at most ServerStartTimeoutMs(), for the name to appear (CO_E_SERVER_EXEC_FAILURE otherwise).
// The wait ends as soon as the name changes owner or the started program ends, so a program that
// ended without taking the name fails the activation at once. A server that is ending (its last
// client gone) refuses new objects: activation then waits for its name to free and starts a new
// one. Like every outgoing call's, the wait serves the calling thread's apartment.
//
// Objects cross as references (bus name, object path); the proxy of a reference calls the
// object's interface by the interface table, on the thread that owns the object (its
// apartment). The server counts the references each client holds and drops them when the client
// releases them or its bus connection ends; when no client holds any object, the server
// process's reference count (CoAddRefServerProcess) reaches 0 and its idle callback runs. It runs
// too when the server's own bus connection ends (the session bus has gone): no client can reach
// it any more, whatever references they still hold. A
// call to a process that has gone returns RPC_S_SERVER_UNAVAILABLE_HR (0x800706BA), as soon as
// its bus name goes.
//
// No call waits for ever:
//  - A request larger than its receiver accepts (the bounds of BusWire.h: 4 MiB in all, a text
//    of 1 Mi characters) is never sent: the call, or the event to that sink, fails at once with
//    E_INVALIDARG, what the receiver would answer, and the bus fault log (BusFaultLog.h) says so.
//    An answer beyond them is replaced by an answer of E_INVALIDARG, and logged the same way.
//  - Whatever the connection could not write at once is written on while any thread waits: the
//    bus thread keeps at it until all is out, and a caller waiting on the bus writes too.
//  - Each call to an object of another process, and each event sent to a sink there, waits at
//    most CallTimeoutMs() for its answer (a connection point may set a shorter bound for its
//    events), then fails with RPC_E_TIMEOUT, is logged, and a late answer is dropped. The
//    contracts' calls return in milliseconds (a server method only hands its work on and shows no
//    modal dialog: the options and services dialogs are modeless, and the server's window serves
//    calls while a box of its own is open), except the contact loader's LoadContacts, which runs
//    a whole scan: the Outlook directory starts it with the bound of its own load deadlines
//    (IRpcChannel::StartUntil), which a lower call bound does not cut short. The bound only ends
//    a wait for a peer that stays on the bus but no longer answers (stopped, or deadlocked).

#include "platform/com/ComTypes.h"

#include <string>

constexpr const char *kEmbeddingSwitch = "-Embedding";
constexpr unsigned kServerStartTimeoutMs = 10000;
// The environment variable that sets another start bound, in milliseconds (tests raise it: a
// sanitizer build's server may take longer than 10 s to start on a loaded machine).
constexpr const char *kServerStartTimeoutVariable = "QX_COM_SERVER_START_TIMEOUT_MS";

// The start bound of this process: the variable's value when it is a positive number of
// milliseconds, else kServerStartTimeoutMs.
unsigned ServerStartTimeoutMs();

constexpr unsigned kCallTimeoutMs = 5 * 60 * 1000;
// The environment variable that sets another call bound, in milliseconds.
constexpr const char *kCallTimeoutVariable = "QX_COM_CALL_TIMEOUT_MS";

// The call bound of this process: the variable's value when it is a positive number of
// milliseconds (at most a day), else kCallTimeoutMs.
unsigned CallTimeoutMs();
// The longest any call waits for its answer, whatever bound its caller set.
constexpr unsigned kLongestCallBoundMs = 24 * 3600 * 1000;

// Installs local-server activation and class-object announcement on the session bus (the
// connection is made on first use). Idempotent.
void EnableLocalServers();

// The bus name that serves a class.
std::string LocalServerBusName(REFCLSID clsid);

// True when the argument is the embedding switch ("-Embedding" or "/Embedding", any case).
bool IsEmbeddingSwitch(const char *argument);
