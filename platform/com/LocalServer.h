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
// process's reference count (CoAddRefServerProcess) reaches 0 and its idle callback runs. A
// call to a process that has gone returns RPC_S_SERVER_UNAVAILABLE_HR (0x800706BA), as soon as
// its bus name goes: no wait depends on a peer's goodwill.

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

// Installs local-server activation and class-object announcement on the session bus (the
// connection is made on first use). Idempotent.
void EnableLocalServers();

// The bus name that serves a class.
std::string LocalServerBusName(REFCLSID clsid);

// True when the argument is the embedding switch ("-Embedding" or "/Embedding", any case).
bool IsEmbeddingSwitch(const char *argument);
