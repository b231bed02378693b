#pragma once
// The main window's side of the calls of the line: it shows, updates and closes the
// incoming-call popups. Called on the thread that changes the switchboard.

#include "platform/win/Bstr.h"

#include <string>

class CQXContact;
struct SUserProfile;

class ITelephonyCallback {
public:
    virtual ~ITelephonyCallback() = default;

    // `contact`: the caller as far as the directories know them; both pointers stay the caller's.
    virtual void OnCallAdded(std::string /*callId*/, int /*callState*/, CQXContact * /*contact*/,
                             int /*personality*/, SUserProfile * /*profile*/)
    {
    }
    virtual void OnCallUpdated(std::string /*callId*/, int /*callState*/, BSTR /*remoteName*/,
                               std::string /*remoteNumber*/)
    {
    }
    virtual void OnCallRemoved(std::string /*callId*/) {}
};
