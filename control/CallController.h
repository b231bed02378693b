#pragma once
// The call controller: the socket manager's response handler of category 1. It runs every
// callUpdate through the call state machine into the switchboard, keeps end-point control and
// the conference from sessionUpdate, the allowed controls from callControlInfo (performing the
// controls the user asked for before), the profile from profileUpdate (into the telephony model)
// and the group's voice portal; and it builds the KTP callAction of every call operation of the
// user.
//
// Threads: ProcessResponse runs on the socket reader thread, the call operations on the
// user-interface thread, Update on the notifying thread. The bindings, the flags and the count
// are atomic; the credentials and the history of active calls sit under locks; the records'
// masks are changed with their own check-and-set operations, so a user's request racing the
// server's permission is performed exactly once.

#include "connection/ResponseHandler.h"
#include "control/PhoneLineFSM.h"
#include "control/SwitchboardController.h"
#include "control/TelephonyModel.h"
#include "core/Observer.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CGenericMessage;
class CKTPCallAction;
class CKTPManager;
class CSocketManager;
class CZRIManager;
class IToolbarOperationsProvider;

class CCallController : public IResponseHandler, public IObserver {
public:
    static constexpr int kCategory = 1;
    static constexpr int kActiveCallHistorySize = 100;

    // Unbound; then Reset.
    CCallController();
    ~CCallController() override;
    CCallController(const CCallController &) = delete;
    CCallController &operator=(const CCallController &) = delete;

    // Dispatches by command name; false for a null message. An unknown name is logged and
    // accepted.
    bool ProcessResponse(CGenericMessage *message) override;
    // Asks for the group's voice portal once the ZRI manager is bound.
    virtual void RequestVoicePortal();
    virtual void GetConferenceCalls(std::vector<std::string> &callIds) const;
    // Session model (1): a ZRI login requests the voice portal. Credentials model (10): the user
    // id and the application identity for the requests and actions.
    void Update(int subjectId, IStateChangedEvent *event) override;

    // Bindings (the application controller). Pointers are not owned.
    void SetToolbarOperationsProvider(IToolbarOperationsProvider *provider) { m_provider = provider; }
    // Registers this controller as the handler of category 1; false for null.
    bool SetSocketManager(CSocketManager *sockets);
    void ReleaseSocketManager();
    void SetKTPManager(CKTPManager *manager) { m_ktp = manager; }
    void SetZRIManager(CZRIManager *manager) { m_zri = manager; }
    void SetAutoAnswer(bool autoAnswer) { m_autoAnswer = autoAnswer; }
    // Null observers are ignored.
    void AttachSwitchboardObserver(IObserver *observer) { m_switchboard.AttachObserver(observer); }
    void DetachSwitchboardObserver(IObserver *observer) { m_switchboard.DetachObserver(observer); }
    void AttachTelephonyObserver(IObserver *observer);
    void DetachTelephonyObserver(IObserver *observer);

    // Profile update count 0, telephony model reset, switchboard cleared (with events), auto
    // answer off, no active call history. The bindings stay.
    void Reset();

    SUserProfile GetUserProfile() const { return m_telephony.GetUserProfile(); }
    const CTelephonyModel &GetTelephonyModel() const { return m_telephony; }
    // The call id at `index` of the calls that became active, newest first; "" outside.
    void GetActiveCallHistoryEntry(std::string &callId, int index) const;
    // Null for an empty or unknown id.
    std::shared_ptr<CCallNode> FindCall(const std::string &callId) const
    {
        return m_switchboard.FindCallNode(callId);
    }
    int GetCallCount() const { return m_switchboard.GetCount(); }
    // Null outside 0 to count-1.
    std::shared_ptr<CCallNode> GetCallAt(int index) const { return m_switchboard.GetAt(index); }
    std::vector<std::shared_ptr<CCallNode>> GetCalls() const { return m_switchboard.GetCalls(); }
    void AddCall(const std::shared_ptr<CCallNode> &node) { m_switchboard.AddCallNode(node); }
    void RemoveCall(const std::shared_ptr<CCallNode> &node) { m_switchboard.RemoveCallNode(node); }

    // The number the voice mail is reached at, by the option dialVoiceMailType: 0 the profile's
    // extension (else its phone), 1 the voice portal extension, 2 customVoiceMailNumber; "" for
    // any other value or while no provider is bound.
    std::string GetVoiceMailNumber() const;

    // Call operations: true when the action went to the socket manager (or, for Answer, Hold
    // and Retrieve, when it was remembered until the server allows it). False, with nothing sent,
    // when a precondition fails, no KTP manager is bound or the connection is not open.
    // An empty number dials the voice mail number; a number needs at least one digit.
    bool Dial(const std::string &number);
    bool Redial();
    bool Answer(const std::string &callId);
    // "ConfHold" of the whole conference when the call is in it.
    bool Hold(const std::string &callId);
    // "ConfAnswer" of the whole conference when the call is in it.
    bool Retrieve(const std::string &callId);
    // An empty id or number transfers the last active call.
    bool Transfer(const std::string &callId, const std::string &number);
    bool TransferConsulted(const std::string &callId, const std::string &secondCallId);
    bool TransferToVoiceMail(const std::string &callId);
    bool Release(const std::string &callId);
    bool ReleaseConference();
    // Starts a conference of the line's calls, or adds the call to the running one.
    void Conference(const std::string &callId);

private:
    bool ProcessCallUpdateRespose(CGenericMessage &message);
    bool OnSessionUpdate(CGenericMessage &message);
    bool OnProfileUpdate(CGenericMessage &message);
    bool OnCallControlInfo(CGenericMessage &message);
    bool OnVoicePortalResponse(CGenericMessage &message);

    void RecordActiveCall(const CCallNode &node);
    // Takes the call out of the conference (which ends when one call would remain) and out of the
    // switchboard.
    void RemoveFromSwitchboard(const std::shared_ptr<CCallNode> &node);
    // Hold and Retrieve: the control on a held call, or on the whole conference when it is in it.
    bool ConferenceAwareControl(const std::string &callId, int control, const char *single,
                                const char *conference);

    // A fresh action filled by the KTP manager and sent; false when unbound or the fill fails.
    bool SendAction(const char *type, const std::string &number, const char *firstCallId = nullptr,
                    const char *secondCallId = nullptr);
    bool SendActionForCalls(const char *type, const std::vector<std::string> &callIds);
    // Hands the action to the socket manager; false while none is bound or it is not open.
    bool Deliver(CKTPCallAction &action);
    std::string ApplicationId() const;
    std::string UserId() const;

    std::atomic<IToolbarOperationsProvider *> m_provider{nullptr};
    std::atomic<CSocketManager *> m_sockets{nullptr};
    CSwitchboardController m_switchboard;
    std::atomic<CKTPManager *> m_ktp{nullptr};
    std::atomic<CZRIManager *> m_zri{nullptr};
    CPhoneLineFSM m_fsm;
    CTelephonyModel m_telephony;
    std::atomic<int> m_profileUpdateCount{0};
    std::atomic<bool> m_autoAnswer{false};
    mutable std::mutex m_credentialsLock;
    std::string m_userId;        // guarded by m_credentialsLock
    std::string m_applicationId; // guarded by m_credentialsLock
    mutable std::mutex m_historyLock;
    std::deque<std::string> m_activeCallHistory; // newest first, guarded by m_historyLock
};
