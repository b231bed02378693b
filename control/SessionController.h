#pragma once
// Carries out the login and logout conversations with the telephony server: the KTP
// registration, then the ZRI login with its password-expiry check, and the answer to a password
// change. Every step lands in the session model, whose observers (the application controller)
// turn it into the user's session state and messages.
//
// It is the socket manager's response handler of the session category (0) and observes the
// socket manager (a connection that went down by itself) and the credentials model (subject 10).
// It takes no protocol manager itself: the observer of the server's version (the application
// controller) hands it the KTP and ZRI managers during that notification. Tests log in through
// it against the simulator (tests/control/SessionFixture.h).
//
// Threads: ProcessResponse runs on the socket reader thread, Login on a login thread, the
// logouts on the user-interface or reader thread, Update on the notifying one. The application
// identity copied from the credentials is guarded by a lock; the managers and the page are
// handed over as atomics. The password dialog runs modally on the thread that processes the
// login information.

#include "connection/ResponseHandler.h"
#include "connection/SocketManager.h"
#include "control/SessionModel.h"
#include "core/Observer.h"
#include "platform/sync/CriticalSection.h"

#include <atomic>
#include <string>

class CGenericMessage;
class CKTPManager;
class CSocketManager;
class CZRIManager;
class IChangePasswordPage;

class CSessionController : public IResponseHandler, public IObserver {
public:
    // Reasons that accompany KTP state 5 (the application controller words them).
    enum EFailureReason {
        kReasonNone = 0, // also an account the server disabled
        kReasonUnknownUser = 1,
        kReasonAuthenticationFailed = 2,
        kReasonConnectionLost = 4,
        kReasonLoginTimeout = 8,
        kReasonLogInAgain = 9,
        kReasonOther = -1,
    };

    CSessionController();
    ~CSessionController() override;
    CSessionController(const CSessionController &) = delete;
    CSessionController &operator=(const CSessionController &) = delete;

    CSessionModel &GetSessionModel() { return m_model; }

    // IResponseHandler: the session messages of both protocols; false for a missing message.
    bool ProcessResponse(CGenericMessage *message) override;
    // IObserver: the socket manager's shutdown and the credentials' changes.
    void Update(int subjectId, IStateChangedEvent *event) override;

    // Starts the KTP registration (registerAuthentication) from KTP state 0, 4 or 5; false
    // otherwise or when the send failed.
    bool Login(const std::string &userId, const std::string &password);
    // Starts the ZRI login once the registration stands.
    bool LoginToServices();
    bool LogoutFromServices();
    // Ends the registration (unRegister) when it stands; the send result.
    bool Logout();
    // The application's logout: closes an open password dialog, then logs out of both protocols.
    void LogoutAll();
    // The keep-alive while registered; false otherwise.
    bool RequestServerStatus();
    // Asks the server for something it answers at once and that changes nothing (its software
    // version, as asked at the services login), to learn whether the connection still carries
    // anything; false when no services session stands to ask in, or the send failed. `mark`
    // then receives where its answer will stand (CSocketManager::WaitForAnswer).
    bool RequestServerAnswer(CSocketManager::SAnswerMark &mark);
    void MarkLoginTimeout();

    // Null keeps the registration from going on (it is logged).
    void SetKTPManager(CKTPManager *manager);
    void SetZRIManager(CZRIManager *manager);
    // Null is ignored.
    void SetChangePasswordPage(IChangePasswordPage *page);
    // Becomes the session handler and an observer of the manager (not owned), and undoes it.
    void BindSocketManager(CSocketManager *manager);
    void UnbindSocketManager();

    // Runs the password dialog until it ends with something other than a local input error;
    // true when a change was sent or the user did not cancel. False without a page.
    bool ShowChangePasswordDialog();

private:
    using Handler = bool (CSessionController::*)(CGenericMessage *);
    struct SCommand {
        const char *name;
        Handler handler;
    };
    static const SCommand kCommands[];

    bool OnResponseAuthentication(CGenericMessage *message);
    bool OnRegisterResponse(CGenericMessage *message);
    bool OnUnRegister(CGenericMessage *message);
    bool OnAuthenticationResponse(CGenericMessage *message);
    bool OnLoginResponse(CGenericMessage *message);
    bool OnLoginInfo(CGenericMessage *message);
    bool OnServerLogout(CGenericMessage *message);
    bool OnErrorResponse(CGenericMessage *message);
    bool OnPasswordModifyResponse(CGenericMessage *message);

    // The registration cannot go on: KTP state 5 with an unknown reason.
    bool FailRegistration(const char *method, const std::string &text);
    void OnConnectionLost();
    // ZRI state 2 while the services session is still open, or the application's logout when
    // the password expired and was not changed.
    void EndPasswordCheck(bool loggedIn);
    // The services session ends (a logout, the server's, a drop): the ZRI state becomes `zriState`.
    void CloseServicesSession(int zriState);
    bool Send(CGenericMessage *message);
    void ClearSavedText();

    CSessionModel m_model;
    CCriticalSection m_lock; // guards the application identity, copied from the credentials
    std::string m_applicationId;
    std::atomic<CSocketManager *> m_socketManager{nullptr};
    std::atomic<CKTPManager *> m_ktpManager{nullptr};
    std::atomic<CZRIManager *> m_zriManager{nullptr};
    std::atomic<IChangePasswordPage *> m_page{nullptr};
    // The server holds a ZRI session for us: from its login answer until a logout or a drop.
    // The ZRI state reaches 2 only after the expiry check, and a logout during that check must
    // still end the server's session.
    std::atomic<bool> m_servicesSessionOpen{false};
    // Makes the end of the expiry check and the end of the services session one after the other,
    // never interleaved: the check never reopens a session that was closed meanwhile.
    CCriticalSection m_servicesLock;
};
