#pragma once
// Keeps the account's telephony services in step with the server over the data protocol. After
// each ZRI login it reads the settings of every enabled service into the process-wide
// CServiceConfig; it sends the services the user changed (the configuration's modified-services
// mask) as one change document and reads back those the server refused; it follows Anywhere
// with its location and portal lists; and it picks the call-forwarding-no-answer query the
// server understands.
//
// It is the socket manager's response handler of the service category (2) and observes the
// session model (login and logout) and the credentials model (the user id).
//
// Threads: responses and session changes arrive on the socket reader thread, changes are sent
// from the user-interface thread. The configuration's records are used under its lock, never
// held across CSocketManager::Send: the change document takes it while it is written out under
// the send lock. The controller's texts are under its own lock; the managers are handed over as
// atomics. Its model tells every service response to its observers before the controller acts
// on it.

#include "connection/ResponseHandler.h"
#include "control/ServiceInterface.h"
#include "control/ServiceModel.h"
#include "core/Observer.h"
#include "platform/sync/CriticalSection.h"

#include <atomic>
#include <string>

class CGenericMessage;
class CSocketManager;
class CZRIManager;

class CServiceController : public IResponseHandler, public IObserver, public IServiceInterface {
public:
    // The call-forwarding-no-answer queries: current servers, and a "14.0" server without the
    // feature that brought the current one.
    static constexpr const char *kNoAnswerRequest = "UserCallForwardingNoAnswerGetRequest13mp16";
    static constexpr const char *kNoAnswerRequest14 = "UserCallForwardingNoAnswerGetRequest";

    CServiceController();
    ~CServiceController() override;
    CServiceController(const CServiceController &) = delete;
    CServiceController &operator=(const CServiceController &) = delete;

    // IResponseHandler: Handle.
    bool ProcessResponse(CGenericMessage *message) override { return Handle(message); }
    // Every service message is first told to the model's observers, then acted on.
    bool Handle(CGenericMessage *message);
    // IObserver: the session model (1) and the credentials model (10).
    void Update(int subjectId, IStateChangedEvent *event) override;
    // IServiceInterface: switch do not disturb and send it; EnableDND is true at once when it is
    // on already, DisableDND false when it is off.
    bool EnableDND() override;
    bool DisableDND() override;

    // Becomes the manager's service handler (the manager is not owned), enables the services
    // and marks them not read.
    bool SetSocketManager(CSocketManager *manager, const SServiceFlags &enabledServices);
    void ReleaseSocketManager();
    void SetZRIManager(CZRIManager *manager);
    void AttachObserver(IObserver *observer);
    CServiceModel &GetServiceModel() { return m_model; }

    // Reads the services the telephony model reports switched (on or off).
    bool RequestUserServices(bool callForwardingAlways, bool expressProfile, bool doNotDisturb,
                             bool remoteOffice, bool simultaneousRing);
    // Reads every enabled service, in two documents when one would carry too many.
    bool RequestAllServices();
    // One services query.
    bool _RequestUserServices(const SServiceFlags &flags);
    // Sends the changed services; true when the document was queued. Only then is the mask
    // cleared and the simultaneous ring list committed: a change that could not be sent stays
    // for the next call.
    bool ModifyUserService();
    void NotifyServicesChanged();
    // The ZRI login completed: the server's capabilities, then every service.
    void OnZRILoggedIn();

    std::string GetNoAnswerRequestName() const;
    // The largest number of rings the server accepts for call forwarding no answer (one value
    // for the whole process; the no-answer record is given it whenever it is read).
    static std::string GetMaxNumberOfRings();

private:
    using Handler = bool (CServiceController::*)(CGenericMessage *);
    struct SCommand {
        const char *name;
        Handler handler;
    };
    static const SCommand kCommands[];

    bool OnGetServices(CGenericMessage *message);
    bool OnActivatableFeatures(CGenericMessage *message);
    bool OnModifyServices(CGenericMessage *message);
    bool OnAnywherePhoneNumbers(CGenericMessage *message);
    bool OnAnywherePortals(CGenericMessage *message);

    // Follows Anywhere with its location and portal lists.
    bool RequestAnywhereLists();
    bool SetDND(bool active);
    void SetNoAnswerRequest(const char *name, const char *maxRings);
    bool Send(CGenericMessage *message);
    std::string UserId() const;

    CServiceModel m_model;
    std::atomic<CZRIManager *> m_zriManager{nullptr};
    std::atomic<CSocketManager *> m_socketManager{nullptr};
    mutable CCriticalSection m_lock; // guards the two texts
    std::string m_userId;
    std::string m_noAnswerRequestName = kNoAnswerRequest;
};
