#pragma once
// The main window's side of the session: the user's session state, the services session and the
// server's version. Called on any thread.

#include <string>

class ISessionCallback {
public:
    virtual ~ISessionCallback() = default;

    // `state`: the session state of the automation contract (0 not logged in .. 5 login error).
    virtual void OnSessionStateChanged(int /*state*/) {}
    virtual void OnServicesSessionState(int /*state*/) {}
    // `code`: what the version is about (2: the server's).
    virtual void OnServerVersion(int /*code*/, std::string /*version*/) {}
};
