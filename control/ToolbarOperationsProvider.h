#pragma once
// What the clients may ask of the application controller: the automation object carries out
// every client method through these operations, and the main window asks for login, logout,
// the dialogs and shutdown. Each runs on the caller's thread and returns once its work is queued
// or done; server round trips complete later through the models and the controller's
// notifications. Texts are UTF-8 unless they are wide (std::u16string).

#include "core/ServiceVYConfig.h"

#include <list>
#include <memory>
#include <string>

class CCallNode;
class COptionsConfig;

class IToolbarOperationsProvider {
public:
    virtual ~IToolbarOperationsProvider() = default;

    virtual void Login() = 0;
    virtual void Logout() = 0;
    virtual void RequestOptionDialog() = 0;
    virtual void RequestServicesDialog() = 0;
    virtual void RequestCallHistory() = 0;
    virtual void RequestGroupDirectory() = 0;
    virtual void RequestPersonalDirectory() = 0;
    virtual void RequestSpeedDials() = 0;
    virtual void RequestSearch(const std::u16string &text) = 0;
    // Kept in its place for the interface's order; does nothing.
    virtual void NoOperation() = 0;
    virtual void GetOptionsConfig(COptionsConfig &config) = 0;
    // The calls in switchboard order, shared so that they stay readable while the reader thread
    // changes the switchboard.
    virtual void GetCurrentCalls(std::list<std::shared_ptr<CCallNode>> &calls) = 0;
    virtual void ToggleCFA() = 0;
    virtual void ToggleCFB() = 0;
    virtual void ToggleCFNA() = 0;
    virtual void ToggleDND() = 0;
    virtual void ToggleRemoteOffice() = 0;
    virtual void ToggleSimRing() = 0;
    virtual void ToggleAnywhere() = 0;
    virtual void ToggleCLIDBlocking() = 0;
    // `profile`: 0 none, 1 to 4 the express profiles.
    virtual void ChangeTarvexProfile(int profile) = 0;
    virtual void DialNumber(const std::string &number) = 0;
    virtual void AnswerCall(const std::string &callId) = 0;
    virtual void EndCall(const std::string &callId) = 0;
    virtual void HoldCall(const std::string &callId) = 0;
    virtual void UnholdCall(const std::string &callId) = 0;
    virtual void XRefConsulted(const std::string &callId, const std::string &secondCallId) = 0;
    virtual void TransferBlind(const std::string &callId, const std::string &number) = 0;
    virtual void TransferToVoiceMail(const std::string &callId) = 0;
    virtual void StartConference(const std::string &callId) = 0;
    virtual void EndConference() = 0;
    virtual void SpeedDial8(const std::string &code) = 0;
    virtual void SpeedDial100(const std::string &code) = 0;
    virtual void GetActiveCallHistory(int position, std::u16string &callId) = 0;
    virtual void Shutdown() = 0;
    virtual void RequestFullUpdate() = 0;
    virtual void RemovesCallLog(bool deleteAll, const std::string &missedIds, const std::string &receivedIds,
                                const std::string &placedIds) = 0;
    virtual void GetCallLogsLocalized(std::string &text) = 0;
    virtual void GetAnywhereLocations(CServiceVYConfig::LocationMap &locations) = 0;
    virtual void ToggleAnywhereLocation(const std::string &phoneNumber) = 0;
    virtual void GetUserName(std::u16string &userName) = 0;
    // Newest first.
    virtual void GetSearchMRUList(std::list<std::u16string> &list) = 0;
    // Newest first.
    virtual void GetDialMRUList(std::list<std::string> &list) = 0;
    virtual void GetConferenceCallsIDs(std::list<std::string> &callIds) = 0;
};
