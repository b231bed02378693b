#pragma once
// The clients' side as the application controller sees it: the automation object implements
// these notifications and turns each into events for every connected client. The controller
// calls them from whatever thread it is on (socket reader, login thread, user-interface thread),
// only while the object is attached (SetToolbarController); an implementation returns at once.
// States and services are the values of the automation contract's enumerations (call display
// state, session state, service ids of the controller).

#include "platform/win/Bstr.h"
#include "platform/win/Types.h"

#include <string>

class CServiceConfig;

class IToolbarController {
public:
    virtual ~IToolbarController() = default;

    virtual void AddVCard(const std::string &countryCode, const std::string &number,
                          const std::string &name) = 0;
    // `name` stays the caller's.
    virtual void TelephonyAddCall(const std::string &callId, int state, BSTR name, const std::string &number,
                                  LONG personality) = 0;
    virtual void TelephonyUpdateCall(const std::string &callId, int state, BSTR name,
                                     const std::string &number) = 0;
    // `noCallLeft`: the switchboard is empty after this removal.
    virtual void TelephonyRemoveCall(const std::string &callId, bool noCallLeft) = 0;
    // `controls`: 2 answer, 4 hold, 8 retrieve.
    virtual void TelephonyCallControlInfo(const std::string &callId, DWORD controls) = 0;
    virtual void TelephonyClearSwitchboard() = 0;
    // `path`: the local file of a rendered directory or call-history page; `requester`: the
    // display cookie of the request it answers, 0 for a page no client asked for.
    virtual void ShowHTML(const std::string &path, LONG requester) = 0;
    virtual void OptionsDialogVisible(bool visible) = 0;
    virtual void ServicesDialogVisible(bool visible) = 0;
    virtual void AllServicesChanged(CServiceConfig *config) = 0;
    virtual void SessionStateChanged(int state) = 0;
    virtual void ServicesStateChanged(int state) = 0;
    virtual void RefreshSearchMRUList() = 0;
    virtual void RefreshDialMRUList() = 0;
    // `serviceId`: the controller's id of the service; `state`: 1 active, 2 not active, else disabled.
    virtual void ServiceConfigChanged(int serviceId, int state) = 0;
    virtual void VoiceMailUpdated(bool hasVoiceMessages, bool voiceMessagingActive) = 0;
    virtual bool QueryState() = 0;
};
