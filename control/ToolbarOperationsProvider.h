#pragma once
// What the clients may ask of the application controller: the automation object carries out
// every client method through these operations, and the main window asks for login, logout,
// the dialogs and shutdown. Each runs on the caller's thread and returns once its work is queued
// or done; server round trips complete later through the models and the controller's
// notifications. Texts are UTF-8 unless they are wide (std::u16string).
//
// A directory request carries its requester: the display cookie of the client that asked, which
// the page it produces is announced with (IToolbarController::ShowHTML), however many requests
// come meanwhile. It answers whether it was taken: a request taken is always answered with its
// page; one that will not be carried out says so at once.
//
// Every operation does nothing unless the implementer overrides it (a directory request is then
// not taken), so a part that needs only some of them (the call controller reads only the
// options) can be given a small stand-in.

#include "core/ServiceVYConfig.h"
#include "platform/win/Types.h"

#include <list>
#include <memory>
#include <string>

class CCallNode;
class COptionsConfig;

class IToolbarOperationsProvider {
public:
    virtual ~IToolbarOperationsProvider() = default;

    virtual void Login() {}
    virtual void Logout() {}
    virtual void RequestOptionDialog() {}
    virtual void RequestServicesDialog() {}
    virtual bool RequestCallHistory(LONG /*requester*/) { return false; }
    virtual bool RequestGroupDirectory(LONG /*requester*/) { return false; }
    virtual bool RequestPersonalDirectory(LONG /*requester*/) { return false; }
    virtual bool RequestSpeedDials(LONG /*requester*/) { return false; }
    virtual bool RequestSearch(const std::u16string & /*text*/, LONG /*requester*/) { return false; }
    // Kept in its place for the interface's order; does nothing.
    virtual void NoOperation() {}
    virtual void GetOptionsConfig(COptionsConfig & /*config*/) {}
    // The calls in switchboard order, shared so that they stay readable while the reader thread
    // changes the switchboard.
    virtual void GetCurrentCalls(std::list<std::shared_ptr<CCallNode>> & /*calls*/) {}
    // The service changes (the toggles, the express profile, an Anywhere location): false when
    // the change was not carried out because the services dialog is open and edits the same
    // records; nothing is sent then.
    virtual bool ToggleCFA() { return true; }
    virtual bool ToggleCFB() { return true; }
    virtual bool ToggleCFNA() { return true; }
    virtual bool ToggleDND() { return true; }
    virtual bool ToggleRemoteOffice() { return true; }
    virtual bool ToggleSimRing() { return true; }
    virtual bool ToggleAnywhere() { return true; }
    virtual bool ToggleCLIDBlocking() { return true; }
    // `profile`: 0 none, 1 to 4 the express profiles.
    virtual bool ChangeTarvexProfile(int /*profile*/) { return true; }
    virtual void DialNumber(const std::string & /*number*/) {}
    virtual void AnswerCall(const std::string & /*callId*/) {}
    virtual void EndCall(const std::string & /*callId*/) {}
    virtual void HoldCall(const std::string & /*callId*/) {}
    virtual void UnholdCall(const std::string & /*callId*/) {}
    virtual void XRefConsulted(const std::string & /*callId*/, const std::string & /*secondCallId*/) {}
    virtual void TransferBlind(const std::string & /*callId*/, const std::string & /*number*/) {}
    virtual void TransferToVoiceMail(const std::string & /*callId*/) {}
    virtual void StartConference(const std::string & /*callId*/) {}
    virtual void EndConference() {}
    virtual void SpeedDial8(const std::string & /*code*/) {}
    virtual void SpeedDial100(const std::string & /*code*/) {}
    virtual void GetActiveCallHistory(int /*position*/, std::u16string & /*callId*/) {}
    virtual void Shutdown() {}
    virtual void RequestFullUpdate() {}
    // Whether the removal was sent to the server.
    virtual bool RemovesCallLog(bool /*deleteAll*/, const std::string & /*missedIds*/,
                                const std::string & /*receivedIds*/, const std::string & /*placedIds*/)
    {
        return false;
    }
    virtual void GetCallLogsLocalized(std::string & /*text*/) {}
    virtual void GetAnywhereLocations(CServiceVYConfig::LocationMap & /*locations*/) {}
    virtual bool ToggleAnywhereLocation(const std::string & /*phoneNumber*/) { return true; }
    virtual void GetUserName(std::u16string & /*userName*/) {}
    // Newest first.
    virtual void GetSearchMRUList(std::list<std::u16string> & /*list*/) {}
    // Newest first.
    virtual void GetDialMRUList(std::list<std::string> & /*list*/) {}
    virtual void GetConferenceCallsIDs(std::list<std::string> & /*callIds*/) {}
};
