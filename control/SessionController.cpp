/*
 * Drives login and logout of two sessions carried by one socket manager: the KTP link and, on top
 * of it, the ZRI services session. Each server answer is dispatched by command name to a handler
 * that sends the next request: authentication, registration and acknowledgement bring KTP up, then
 * authentication, login and login information bring ZRI up once the password check has passed. The
 * states, the user's credentials and the session key live in the session model, which later steps
 * read back. A separate flag records that the services session is open while its state is not yet
 * up, and changes of both on closing share one lock.
 */
#include "control/SessionController.h"

#include "connection/KTPAcknowledgementMessage.h"
#include "connection/KTPManager.h"
#include "connection/KTPRegisterAuthentication.h"
#include "connection/KTPRegisterRequest.h"
#include "connection/KTPRegisterResponse.h"
#include "connection/KTPResponseAuthentication.h"
#include "connection/KTPServerStatusRequest.h"
#include "connection/KTPUnRegisterMessage.h"
#include "connection/SocketManager.h"
#include "connection/SocketUpdated.h"
#include "control/ChangePasswordPage.h"
#include "control/CredentialsModel.h"
#include "core/CredentialsModelUpdated.h"
#include "core/Logger.h"
#include "core/Utils.h"
#include "dataprotocol/ZRIAuthenticationRequest.h"
#include "dataprotocol/ZRIAuthenticationResponse.h"
#include "dataprotocol/ZRILoginRequest.h"
#include "dataprotocol/ZRILoginResponse.h"
#include "dataprotocol/ZRILoginResponse14sp4.h"
#include "dataprotocol/ZRILogoutRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPasswordModifyResponse.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetRequest.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetResponse.h"
#include "dataprotocol/ZRIUserGetLoginInfoRequest.h"
#include "dataprotocol/ZRIUserGetLoginInfoResponse.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr const char *kClass = "CSessionController";
constexpr int kSocketSubjectId = 0;
constexpr int kSocketShutDown = 0;
constexpr int kSessionCategory = 0;

using State = CSessionModel::ELinkState;

// The logout reasons of unRegister, by CKTPUnRegisterMessage::GetLogoutReason.
enum ELogoutReason { kClientLogout = 0, kForceLogoutR = 1 };
// The position in the table is the reason number, so 1 gives "ForceLogoutR". The two enumerators
// above have to keep matching the first two entries.
const char *const kLogoutReasonNames[] = {"ClientLogout", "ForceLogoutR", "ForceLogoutD",
                                          "ForceLogoutU", "ForceLogoutL", "ForceLogoutC"};

// How the dialog treats the server's refusal of a password change: with the server's text, or
// with the dialog's own description of the password rules.
struct SPasswordError {
    int code;
    bool withServerText;
};
// The flag decides what the page receives: 4018 passes on the server's text, while 4819 passes an
// empty text with the code.
const SPasswordError kPasswordErrors[] = {
    {4006, true}, {4018, true}, {4051, true}, {4813, true}, {4819, false}, {4820, false}, {4821, false},
};

// The login information names no expiry.
constexpr int kNeverExpires = 2147483647;
// The warning days when there is no dialog to ask.
constexpr int kDefaultWarningDays = 1;

// Null means the reason is not one of the table's: either the message carries its own text or the
// number lies outside 0 to 5. OnUnRegister relies on this both for the log line and for choosing
// the new state.
const char *LogoutReasonName(const CKTPUnRegisterMessage &message)
{
    const int reason = message.GetLogoutReason();
    if (!message.GetLogoutReasonText().empty() || reason < 0 ||
        reason >= static_cast<int>(std::size(kLogoutReasonNames)))
        return nullptr;
    return kLogoutReasonNames[reason];
}

} // namespace

// Names are compared exactly. "responseAuthentication" belongs to the KTP registration and
// "AuthenticationResponse" to the services login, so the two must not be swapped. Both login
// response versions share one handler, which tells them apart by type.
const CSessionController::SCommand CSessionController::kCommands[] = {
    {"responseAuthentication", &CSessionController::OnResponseAuthentication},
    {"registerResponse", &CSessionController::OnRegisterResponse},
    {"unRegister", &CSessionController::OnUnRegister},
    {"AuthenticationResponse", &CSessionController::OnAuthenticationResponse},
    {"LoginResponse", &CSessionController::OnLoginResponse},
    {"LoginResponse14sp4", &CSessionController::OnLoginResponse},
    {"UserGetLoginInfoResponse", &CSessionController::OnLoginInfo},
    {"LogoutRequest", &CSessionController::OnServerLogout},
    {"ErrorResponse", &CSessionController::OnErrorResponse},
    {"PasswordModifyResponse", &CSessionController::OnPasswordModifyResponse},
};

CSessionController::CSessionController() = default;

// Unbinding here keeps the socket manager from calling a destroyed handler or observer.
CSessionController::~CSessionController() { UnbindSocketManager(); }

// A command without a table entry is logged and still returns true. False comes from a null
// message or from the handler itself, for instance when the message is not of the type its name
// promises.
bool CSessionController::ProcessResponse(CGenericMessage *message)
{
    if (message == nullptr)
        return false;
    const std::string name = message->GetCommandName();
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const SCommand &c) { return name == c.name; });
    if (command == std::end(kCommands)) {
        LogEntry(LOG_ERROR, kClass, "ProcessResponse", "Unhandled command: " + name);
        return true;
    }
    return (this->*command->handler)(message);
}

void CSessionController::Update(int subjectId, IStateChangedEvent *event)
{
    if (subjectId == kSocketSubjectId) {
        auto *socket = dynamic_cast<CSocketUpdated *>(event);
        if (socket != nullptr && socket->GetType() == kSocketShutDown)
            OnConnectionLost();
    } else if (subjectId == CCredentialsModel::kSubjectId) {
        // The id is only remembered here. Login copies it into the session model, so a change
        // during a session takes effect with the next login.
        if (auto *credentials = dynamic_cast<CCredentialsModelUpdated *>(event)) {
            CSingleLock lock(&m_lock);
            m_applicationId = credentials->GetApplicationId();
        }
    }
}

void CSessionController::OnConnectionLost()
{
    // Only a session being set up or standing is lost. After our own unRegister the server may
    // close before we do, and that is no failure.
    const int state = m_model.GetKTPState();
    if (state != State::keLinkLoggingIn && state != State::keLinkUp)
        return;
    // The services session is closed before the link is marked failed, so whoever reacts to the
    // KTP change already finds the services state failed too.
    CloseServicesSession(State::keLinkFailed);
    m_model.SetKTPState(State::keLinkFailed, kReasonConnectionLost);
}

// Starts the KTP registration and returns once the first request is handed over; the rest runs in
// the response handlers. It is refused unless the link is logged out, waiting to retry or failed,
// so a second call during a login returns false and leaves the running one alone.
bool CSessionController::Login(const std::string &userId, const std::string &password)
{
    const int state = m_model.GetKTPState();
    if (state != State::keLinkLoggedOut && state != State::keLinkRetry && state != State::keLinkFailed)
        return false;
    std::string applicationId;
    {
        CSingleLock lock(&m_lock);
        applicationId = m_applicationId;
    }
    // The model is filled before anything is sent, because the answer is handled separately and
    // OnResponseAuthentication takes the user id, password and application id from there.
    m_model.SetUserId(userId);
    m_model.SetPassword(password);
    m_model.SetApplicationId(applicationId);
    m_model.SetKTPState(State::keLinkLoggingIn, kReasonNone);

    CKTPRegisterAuthentication authentication;
    authentication.SetId(userId);
    authentication.SetApplicationId(applicationId);
    return Send(&authentication);
}

bool CSessionController::OnResponseAuthentication(CGenericMessage *message)
{
    auto *answer = dynamic_cast<CKTPResponseAuthentication *>(message);
    if (answer == nullptr)
        return false;
    // The observers of the version run now, on this thread; the application controller hands
    // over the KTP manager among them. No one else will later, so there is nothing to wait for.
    const std::string version = answer->GetVersion();
    if (!version.empty())
        m_model.SetServerVersion(version);

    // Cause 0 goes on to the registration. Cause 1 is reported as an unknown user and every other
    // value as failed authentication; these return true because the answer itself was handled.
    switch (answer->GetFailureCause()) {
    case 0:
        break;
    case 1:
        m_model.SetKTPState(State::keLinkFailed, kReasonUnknownUser);
        return true;
    default:
        m_model.SetKTPState(State::keLinkFailed, kReasonAuthenticationFailed);
        return true;
    }

    // Read only after SetServerVersion above, since its observers may have just installed the
    // manager that fits this server.
    CKTPManager *ktp = m_ktpManager;
    if (ktp == nullptr)
        return FailRegistration("ProcessResponse", "No KTP manager for the server's version");
    // One key is made for each registration. The same value goes into the model and into the
    // request, so both sides of the session work with it; an empty result ends the attempt before
    // anything is sent.
    const std::string sessionKey = MakeSessionKey();
    if (sessionKey.empty())
        return FailRegistration("ProcessResponse", "No session key: the random source failed");
    m_model.SetSessionKey(sessionKey);

    CKTPRegisterRequest request;
    if (!ktp->FillRegisterRequest(&request, m_model.GetUserId(), m_model.GetPassword(), answer->GetNonce(),
                                  m_model.GetApplicationId(), sessionKey))
        return FailRegistration("ProcessResponse", "The registration request could not be filled");
    return Send(&request);
}

// Always returns false, so a handler can log, mark the link failed and leave in a single return
// statement.
bool CSessionController::FailRegistration(const char *method, const std::string &text)
{
    LogEntry(LOG_ERROR, kClass, method, text);
    m_model.SetKTPState(State::keLinkFailed, kReasonOther);
    return false;
}

bool CSessionController::OnRegisterResponse(CGenericMessage *message)
{
    auto *response = dynamic_cast<CKTPRegisterResponse *>(message);
    if (response == nullptr)
        return false;
    if (!response->IsSuccess()) {
        m_model.SetKTPState(State::keLinkFailed, response->GetFailureReason());
        return true;
    }
    CKTPManager *ktp = m_ktpManager;
    if (ktp == nullptr)
        return FailRegistration("ProcessResponse", "No KTP manager to acknowledge the registration");
    // An empty id leaves the manager's present one untouched. It is set before the acknowledgement
    // is filled, so the manager already has it for that message.
    if (!response->GetUserUid().empty())
        ktp->SetUserUid(response->GetUserUid());
    CKTPAcknowledgementMessage acknowledgement;
    const bool sent = ktp->FillAcknowledgement(&acknowledgement, m_model.GetUserId(),
                                               m_model.GetApplicationId(), "registerResponse") &&
                      Send(&acknowledgement);
    // The link is marked up only after the acknowledgement was handed to the socket manager, so
    // requests sent in reaction to the new state come after it.
    m_model.SetKTPState(State::keLinkUp, kReasonNone);
    return sent;
}

bool CSessionController::OnUnRegister(CGenericMessage *message)
{
    auto *unRegister = dynamic_cast<CKTPUnRegisterMessage *>(message);
    if (unRegister == nullptr)
        return false;
    ClearSavedText();
    const char *name = LogoutReasonName(*unRegister);
    LogEntry(LOG_INFO, kClass, "ProcessResponse",
             std::string("User logged out because of : ") +
                 (name ? name : unRegister->GetLogoutReasonText()));

    // The services session depends on the link, so it is closed before the link's own state
    // changes.
    CloseServicesSession(State::keLinkLoggedOut);
    // An unrecognised reason text counts as "any other", whatever number it was given.
    const int reason = name ? unRegister->GetLogoutReason() : -1;
    // Reason 1 asks for a new login and reason 0 is an ordinary logout. Reason 3 fails the link
    // with the message's own state reason, and so does a message numbered 0 that carries a text,
    // because its null name turns the number into -1.
    if (reason == kForceLogoutR)
        m_model.SetKTPState(State::keLinkFailed, kReasonLogInAgain);
    else if (reason == kClientLogout)
        m_model.SetKTPState(State::keLinkLoggedOut, kReasonNone);
    else
        m_model.SetKTPState(State::keLinkFailed, unRegister->GetSessionStateReason());
    return true;
}

// Starts the second login, which needs the KTP link up. It only sends the authentication request;
// OnAuthenticationResponse, OnLoginResponse and OnLoginInfo carry it on, and the ZRI state becomes
// up at the end of that chain.
bool CSessionController::LoginToServices()
{
    if (m_model.GetZRIState() == State::keLinkUp)
        return false;
    CZRIManager *zri = m_zriManager;
    if (zri == nullptr) {
        LogEntry(LOG_WARNING, kClass, "LoginToServices", "No OSS/ZRI managers set!");
        return false;
    }
    zri->SetSessionId(MakeClientId());
    const int zriState = m_model.GetZRIState();
    // Only a logged-out or failed services session may be started; in any other state the call
    // returns false without sending.
    if (m_model.GetKTPState() != State::keLinkUp ||
        (zriState != State::keLinkLoggedOut && zriState != State::keLinkFailed))
        return false;
    CZRIAuthenticationRequest request;
    return zri->PrepareAuthenticationRequest(request, m_model.GetUserId()) && Send(&request);
}

bool CSessionController::OnAuthenticationResponse(CGenericMessage *message)
{
    auto *answer = dynamic_cast<CZRIAuthenticationResponse *>(message);
    CZRIManager *zri = m_zriManager;
    if (answer == nullptr || zri == nullptr)
        return false;
    // The login needs the nonce from this answer together with the password kept in the model
    // since Login, so the model must still hold the credentials at this point.
    CZRILoginRequest request;
    return zri->PrepareLoginRequest(request, m_model.GetUserId(), m_model.GetPassword(),
                                    answer->GetNonce()) &&
           Send(&request);
}

bool CSessionController::OnLoginResponse(CGenericMessage *message)
{
    std::string locale;
    if (auto *login = dynamic_cast<CZRILoginResponse *>(message))
        locale = login->GetLocale();
    else if (auto *login14 = dynamic_cast<CZRILoginResponse14sp4 *>(message))
        locale = login14->GetLocale();
    else
        return false;
    // The server has accepted the login, but the ZRI state is not up until the password check
    // ends. This flag lets LogoutFromServices close the session in between.
    m_servicesSessionOpen = true;
    m_model.SetLanguageCode(locale);
    if (CZRIManager *zri = m_zriManager) {
        ZRIUserGetLoginInfoRequest request;
        if (zri->PrepareUserGetLoginInfoRequest(request, m_model.GetUserId()))
            Send(&request);
    }
    return true;
}

bool CSessionController::OnLoginInfo(CGenericMessage *message)
{
    auto *info = dynamic_cast<CZRIUserGetLoginInfoResponse *>(message);
    if (info == nullptr)
        return false;
    // An answer without the days (the server's error answer among them) tells nothing to act on.
    if (info->IsPasswordExpiresDaysMissing()) {
        m_model.SetZRIState(State::keLinkUp);
        return true;
    }
    // The page is given the days before its warning limit is read and before the dialog can open.
    // OnPasswordModifyResponse later reads the days back from the page.
    const int days = info->GetPasswordExpiresDays();
    IChangePasswordPage *page = m_page;
    int warningDays = kDefaultWarningDays;
    if (page != nullptr) {
        page->SetDaysToExpiry(days);
        warningDays = page->GetExpiryWarningDays();
    }
    bool ok = true;
    // With a limit of 1, 5 days open no dialog, while 1, 0 and -1 do. The value for no expiry is
    // excluded by name, so even the largest limit cannot trigger a warning for it.
    if (days <= 0 || (days != kNeverExpires && days <= warningDays))
        ok = ShowChangePasswordDialog();
    // Only a negative number of days makes the dialog's result count. With 0 days a false result
    // still ends in a login; with -1 it ends in LogoutAll.
    EndPasswordCheck(days >= 0 || ok);
    return true;
}

void CSessionController::EndPasswordCheck(bool loggedIn)
{
    if (!loggedIn) {
        LogoutAll();
        return;
    }
    // The dialog may have been open a long time: a logout or a lost connection meanwhile closed
    // the services session, and it stays closed. Left at 2, the ZRI state would keep the next
    // login from logging in to the services at all.
    CSingleLock lock(&m_servicesLock);
    // The test and the new state share one lock with CloseServicesSession. A close on another
    // thread comes either first, and the flag is already false, or afterwards, and its state is
    // the one that remains.
    if (m_servicesSessionOpen)
        m_model.SetZRIState(State::keLinkUp);
}

// Clears the flag and sets the state as one step under the lock, so EndPasswordCheck cannot bring
// the state up between the two. The caller picks the final state: failed after a lost connection,
// logged out after a logout.
void CSessionController::CloseServicesSession(int zriState)
{
    CSingleLock lock(&m_servicesLock);
    m_servicesSessionOpen = false;
    m_model.SetZRIState(zriState);
}

// Without a page the result is false, the same as from an unsuccessful dialog. For a password with
// negative days that means LogoutAll.
bool CSessionController::ShowChangePasswordDialog()
{
    IChangePasswordPage *page = m_page;
    return page != nullptr && RunChangePasswordDialog(*page);
}

// Continues the password check that OnLoginInfo began, once the server has answered the change. A
// success is passed to the page; a refusal listed in the table opens the dialog again, whose
// result then decides as it did the first time.
bool CSessionController::OnPasswordModifyResponse(CGenericMessage *message)
{
    auto *response = dynamic_cast<CZRIPasswordModifyResponse *>(message);
    IChangePasswordPage *page = m_page;
    if (response == nullptr || page == nullptr)
        return false;
    const int code = response->GetErrorCode();
    bool ok = true;
    if (code == 0) {
        page->OnPasswordChanged();
    } else {
        const auto error = std::find_if(std::begin(kPasswordErrors), std::end(kPasswordErrors),
                                        [&](const SPasswordError &e) { return e.code == code; });
        if (error != std::end(kPasswordErrors)) {
            // The error is stored in the page before the dialog is run again on that same page, so
            // it is there when the dialog opens.
            page->SetError(code, error->withServerText ? response->GetErrorText() : "");
            ok = ShowChangePasswordDialog();
        }
    }
    // This message does not carry the days, so they come from the page. The rule is the one in
    // OnLoginInfo: a negative value needs a true result to stay logged in.
    EndPasswordCheck(page->GetDaysToExpiry() >= 0 || ok);
    return true;
}

bool CSessionController::OnServerLogout(CGenericMessage *)
{
    // The server has ended the services session itself, so no request goes back and the KTP link
    // keeps its state.
    CloseServicesSession(State::keLinkLoggedOut);
    return true;
}

bool CSessionController::OnErrorResponse(CGenericMessage *)
{
    // The server ends a session this way only for a disabled account.
    m_model.SetKTPState(State::keLinkFailed, kReasonNone);
    return true;
}

// Returns true without sending when there is nothing to close. Otherwise true means the logout
// request was handed over, not that the server confirmed it.
bool CSessionController::LogoutFromServices()
{
    if (m_model.GetZRIState() == State::keLinkLoggedOut && !m_servicesSessionOpen)
        return true;
    CZRIManager *zri = m_zriManager;
    if (zri == nullptr) {
        LogEntry(LOG_WARNING, kClass, "LogoutFromServices", "No OSS/ZRI managers set!");
        return false;
    }
    // During the password check the state is not up yet although the server holds a session; the
    // flag lets the logout go out in that case as well.
    if (m_model.GetZRIState() != State::keLinkUp && !m_servicesSessionOpen)
        return false;
    CZRILogoutRequest request;
    if (!zri->PrepareLogoutRequest(request, m_model.GetUserId()))
        return false;
    // The request is filled first, so a failed preparation leaves the session as it was. From here
    // on the session counts as closed whatever the send returns.
    CloseServicesSession(State::keLinkLoggedOut);
    return Send(&request);
}

bool CSessionController::Logout()
{
    CKTPManager *ktp = m_ktpManager;
    if (m_model.GetKTPState() != State::keLinkUp || ktp == nullptr)
        return false;
    // The state leaves "up" before the unRegister is sent. If the server then shuts the socket
    // down, OnConnectionLost finds neither logging in nor up and does not report a failure.
    m_model.SetKTPState(State::keLinkLoggingOut, kReasonNone);
    CKTPUnRegisterMessage unRegister;
    const bool sent = ktp->FillUnRegister(&unRegister, m_model.GetApplicationId()) && Send(&unRegister);
    LogEntry(LOG_INFO, kClass, "Logout", "Preparing to logout");
    ClearSavedText();
    // The logout does not wait for an answer: the link is logged out locally even when the message
    // could not be filled or sent, and only the return value tells the difference.
    m_model.SetKTPState(State::keLinkLoggedOut, kReasonNone);
    LogEntry(LOG_INFO, kClass, "Logout", "Logged out successfully");
    return sent;
}

// Ends both sessions, closing the password dialog first. That request to the page is made even
// when the link is not up, so a dialog left open after a lost connection is closed too.
void CSessionController::LogoutAll()
{
    IChangePasswordPage *page = m_page;
    if (page != nullptr)
        page->PostClose();
    if (m_model.GetKTPState() != State::keLinkUp)
        return;
    // The services go first, while the link is still up; Logout then ends the link beneath them. A
    // failed services logout does not hold back the second step.
    LogoutFromServices();
    Logout();
}

bool CSessionController::RequestServerStatus()
{
    CKTPManager *ktp = m_ktpManager;
    if (m_model.GetKTPState() != State::keLinkUp || ktp == nullptr)
        return false;
    CKTPServerStatusRequest request;
    return ktp->FillServerStatusRequest(&request) && Send(&request);
}

// Sends a version query just to get an answer from the server, and marks it so that the caller can
// recognise that answer. The mark is written only when the result is true; on false the caller's
// value is unchanged.
bool CSessionController::RequestServerAnswer(CSocketManager::SAnswerMark &mark)
{
    CZRIManager *zri = m_zriManager;
    CSocketManager *manager = m_socketManager;
    if (zri == nullptr || manager == nullptr || m_model.GetZRIState() != State::keLinkUp)
        return false;
    CZRISystemSoftwareVersionGetRequest request;
    if (!zri->PrepareSoftwareVersionRequest(request) || !manager->Send(&request))
        return false;
    mark = manager->MarkAnswer(CZRISystemSoftwareVersionGetRequest::kMessageName,
                               CZRISystemSoftwareVersionGetResponse::kMessageName);
    return true;
}

void CSessionController::MarkLoginTimeout() { m_model.SetKTPState(State::keLinkFailed, kReasonLoginTimeout); }

// Null is accepted and logged. The methods that need the manager test for it, so a registration
// without one fails and a logout returns false.
void CSessionController::SetKTPManager(CKTPManager *manager)
{
    if (manager == nullptr)
        LogEntry(LOG_WARNING, kClass, "SetKTPManager", "Setting KTP Manager to NULL");
    m_ktpManager = manager;
}

void CSessionController::SetZRIManager(CZRIManager *manager) { m_zriManager = manager; }

// A null page is ignored, so the page set last stays in use until another replaces it, and it has
// to outlive that use.
void CSessionController::SetChangePasswordPage(IChangePasswordPage *page)
{
    if (page != nullptr)
        m_page = page;
}

// Any earlier manager is released first, so the controller is registered with one at a time.
// Passing null therefore only unbinds.
void CSessionController::BindSocketManager(CSocketManager *manager)
{
    UnbindSocketManager();
    if (manager == nullptr)
        return;
    // Stored before the registration, because a response or socket event may arrive as soon as the
    // handler is known, and its handler needs the manager to send the next request.
    m_socketManager = manager;
    manager->RegisterResponseHandler(kSessionCategory, this);
    manager->Attach(this);
}

void CSessionController::UnbindSocketManager()
{
    // The exchange hands the pointer to one caller only, so a repeated or simultaneous call finds
    // null and does not unregister twice. Sends that start afterwards return false.
    if (CSocketManager *manager = m_socketManager.exchange(nullptr)) {
        manager->UnregisterResponseHandler(kSessionCategory);
        manager->Detach(this);
    }
}

// Every request of the session steps goes through here except the one in RequestServerAnswer,
// which needs the manager itself for the mark. False covers both an unbound controller and a
// refused message.
bool CSessionController::Send(CGenericMessage *message)
{
    CSocketManager *manager = m_socketManager;
    return manager != nullptr && manager->Send(message);
}

void CSessionController::ClearSavedText()
{
    if (CSocketManager *manager = m_socketManager)
        manager->ClearSavedText();
}
