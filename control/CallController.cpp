/*
 * Turns server messages into call, conference and profile state, and user requests into actions
 * for the server. Incoming messages go through ProcessResponse to one handler; for a call update,
 * the result of m_fsm decides whether the switchboard adds, updates or removes the record.
 * Requests run the other way: SendAction or SendActionForCalls has the KTP manager fill an action,
 * and Deliver passes it to the socket manager. Answer, Hold and Retrieve join the two paths: a
 * control not yet allowed is marked on the call record, and OnCallControlInfo calls the same
 * operation again once the server allows it.
 */
#include "control/CallController.h"

#include "connection/KTPCallAction.h"
#include "connection/KTPCallControlInfoMsg.h"
#include "connection/KTPCallUpdateMessage.h"
#include "connection/KTPManager.h"
#include "connection/KTPProfileUpdateMessage.h"
#include "connection/KTPSessionUpdateMessage.h"
#include "connection/SocketManager.h"
#include "control/CredentialsModel.h"
#include "core/CredentialsModelUpdated.h"
#include "core/SessionModelUpdated.h"
#include "control/ToolbarOperationsProvider.h"
#include "core/Logger.h"
#include "core/OptionsConfig.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalRequest.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalResponse.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIProtocolValues.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char *kClass = "CCallController";
constexpr int kSessionModelId = 1;
constexpr int kZRIStateUpdate = 1;
constexpr int kLoggedIn = 2;

// Display and conference states.
enum {
    // OnSessionUpdate writes the conference state unchanged into the state of each conference
    // call, so both must keep this one numbering.
    kAlerting = 1,
    kActive = 2,
    kHeld = 3,
    kRemoteHeld = 4,
    kReleased = 5,
    kRemoteAlerting = 7,
    kLocalAlerting = 8
};

bool HasDigit(const std::string &text)
{
    // The lambda takes an unsigned char because isdigit is undefined for negative values, which a
    // plain char above 127 can have. "*98" passes and "abc" does not.
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool Contains(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

CCallController::CCallController() { Reset(); }

CCallController::~CCallController() = default;

bool CCallController::ProcessResponse(CGenericMessage *message)
{
    if (message == nullptr)
        return false;
    struct SHandler {
        const char *name;
        bool (CCallController::*handle)(CGenericMessage &);
        bool passResult; // else the response counts as handled whatever the handler says
    };
    // The voice portal answer is matched by the name its message class reports.
    static constexpr SHandler kHandlers[] = {
        {"callUpdate", &CCallController::ProcessCallUpdateRespose, true},
        {"sessionUpdate", &CCallController::OnSessionUpdate, true},
        {"profileUpdate", &CCallController::OnProfileUpdate, true},
        {"callControlInfo", &CCallController::OnCallControlInfo, false},
        {"ZRIGroupVoiceMessagingGroupGetVoicePortalResponse", &CCallController::OnVoicePortalResponse, false},
    };
    const std::string name = message->GetCommandName();
    // The first entry whose name equals the command name wins, so a new message needs only a new
    // row in the table.
    for (const SHandler &handler : kHandlers) {
        if (name != handler.name)
            continue;
        const bool result = (this->*handler.handle)(*message);
        // With passResult false, a callControlInfo for a call that is no longer known still counts
        // as handled, although its handler returns false.
        return handler.passResult ? result : true;
    }
    LogEntry(LOG_WARNING, kClass, "ProcessResponse", "Unhandled response: " + name);
    return true;
}

bool CCallController::ProcessCallUpdateRespose(CGenericMessage &message)
{
    // The name alone does not prove the class, so each handler checks the type itself before it
    // reads any field.
    auto *update = dynamic_cast<CKTPCallUpdateMessage *>(&message);
    if (update == nullptr)
        return false;
    // An unknown call gets a new record, which the switchboard keeps only when it is added;
    // otherwise it is dropped here and the call's next update starts afresh.
    std::shared_ptr<CCallNode> node = FindCall(update->GetCallId());
    const int result = m_fsm.UpdateCallNode(node, *update);
    // Runs before the result is looked at, so an active call enters the history even when the
    // switchboard ignores the update. The node is dereferenced here, so UpdateCallNode must have
    // left a record in it.
    RecordActiveCall(*node);
    switch (result) {
    case kLineUpdate:
        m_switchboard.UpdateCallNode(node);
        return true;
    case kLineIgnore:
        return true;
    case kLineAdd:
        m_switchboard.AddCallNode(node);
        return true;
    case kLineRemove:
        RemoveFromSwitchboard(node);
        return true;
    default:
        LogEntry(LOG_ERROR, kClass, "ProcessCallUpdateRespose",
                 "Cannot handle response: " + std::to_string(result) + " in CallController just yet.");
        return false;
    }
}

void CCallController::RecordActiveCall(const CCallNode &node)
{
    if (node.GetState() != kActive)
        return;
    const std::string callId = node.GetCallId();
    std::lock_guard<std::mutex> guard(m_historyLock);
    // Only the newest entry is compared, so repeated updates of one active call add nothing, while
    // a call that becomes active again after another is listed again: A, B, A gives three entries.
    if (!m_activeCallHistory.empty() && m_activeCallHistory.front() == callId)
        return;
    m_activeCallHistory.push_front(callId);
    // The oldest ids sit at the back, so trimming there keeps the newest kActiveCallHistorySize
    // entries.
    while (m_activeCallHistory.size() > static_cast<size_t>(kActiveCallHistorySize))
        m_activeCallHistory.pop_back();
}

void CCallController::RemoveFromSwitchboard(const std::shared_ptr<CCallNode> &node)
{
    std::vector<std::string> conference;
    m_switchboard.GetConferenceCalls(conference);
    conference.erase(std::remove(conference.begin(), conference.end(), node->GetCallId()), conference.end());
    // One call is no conference. Removing A from {A, B} leaves {B}, which is emptied; removing A
    // from {A, B, C} leaves {B, C} running.
    if (conference.size() == 1)
        conference.clear();
    // The list is stored before the record goes, so the conference never names a call that this
    // removal has already taken out of the switchboard.
    m_switchboard.SetConferenceCalls(conference);
    m_switchboard.RemoveCallNode(node);
}

bool CCallController::OnSessionUpdate(CGenericMessage &message)
{
    auto *update = dynamic_cast<CKTPSessionUpdateMessage *>(&message);
    if (update == nullptr)
        return false;
    // An update that carries no end-point control switches it off, rather than keeping the earlier
    // value.
    m_switchboard.SetEpControl(update->HasEpControl() && update->GetEpControl());
    // A null pointer means the update has no list, and the stored conference stays; an empty list
    // replaces it and so ends the conference.
    if (const std::vector<std::string> *calls = update->GetConferenceCalls())
        m_switchboard.SetConferenceCalls(*calls);
    const int state = update->GetConferenceState();
    if (state == kReleased)
        m_switchboard.SetConferenceCalls({});
    // Read back after the changes above, so the state goes to the members as they are now. After
    // kReleased the list is empty and no call takes that state here.
    std::vector<std::string> conference;
    m_switchboard.GetConferenceCalls(conference);
    // State 0 changes no call; the end-point control and the list above have been applied already.
    if (state == 0)
        return true;
    for (const std::string &callId : conference) {
        if (std::shared_ptr<CCallNode> node = FindCall(callId)) {
            node->SetState(state);
            m_switchboard.UpdateCallNode(node);
        }
    }
    return true;
}

bool CCallController::OnProfileUpdate(CGenericMessage &message)
{
    auto *update = dynamic_cast<CKTPProfileUpdateMessage *>(&message);
    if (update == nullptr)
        return false;
    // The increment yields the old count, so the first update after Reset fills the whole profile
    // and later ones touch only the indications. Without the reset to 0, a new session would keep
    // the old profile.
    if (m_profileUpdateCount++ == 0) {
        m_telephony.SetUserProfile(update->GetUserProfile());
        m_telephony.SetVoiceMessagingEnabled(update->IsVoiceMessagingEnabled());
        m_telephony.SetCallLogsAvailable(update->HasCallLogs());
        m_telephony.SetThreeWayCallEnabled(update->HasThreeWayCall());
        m_telephony.SetNWayCallEnabled(update->HasNWayCall());
        m_telephony.SetHasVoiceMessages(update->HasVoiceMessages());
        // Comes after all the setters, so that the profile is complete when it is announced.
        m_telephony.NotifyProfile();
    } else {
        m_telephony.UpdateIndications(update->HasCFA(), update->HasTPX(), update->HasDND(), update->HasRO(),
                                      update->HasSimRing(), update->HasVoiceMessages());
    }
    return true;
}

bool CCallController::OnCallControlInfo(CGenericMessage &message)
{
    auto *info = dynamic_cast<CKTPCallControlInfoMsg *>(&message);
    if (info == nullptr)
        return false;
    const std::string callId = info->GetCallId();
    std::shared_ptr<CCallNode> node = FindCall(callId);
    if (!node)
        return false;
    const int flags = info->GetControlFlags();
    // The controls the user asked for before, now allowed: taken from the record in the same step
    // that stores the new controls, so a request made meanwhile is performed by its own thread.
    int ready = node->ReplaceAllowedControls(flags);
    // Auto answer needs no request from the user, so it is tested apart from the pending bits. The
    // new controls are already stored at this point; otherwise Answer would find the control not
    // allowed and only mark it pending.
    if (node->GetState() == kLocalAlerting && (flags & CCallNode::kAnswer) != 0 && m_autoAnswer) {
        // Prevents a second answer when the user asked as well: with flags 6 and answer (2)
        // pending, ready is 2, becomes 0 here, and one action is sent.
        ready &= ~CCallNode::kAnswer;
        Answer(callId);
    }
    if ((ready & CCallNode::kAnswer) != 0)
        Answer(callId);
    // Hold checks the allowed mask again and looks up the conference now, so a request made before
    // the call joined one goes out as "ConfHold".
    if ((ready & CCallNode::kHold) != 0)
        Hold(callId);
    if ((ready & CCallNode::kRetrieve) != 0)
        Retrieve(callId);
    m_switchboard.SetControlInfo(callId, flags);
    return true;
}

bool CCallController::OnVoicePortalResponse(CGenericMessage &message)
{
    // A message of another class leaves the stored extension as it is.
    if (auto *response = dynamic_cast<CZRIGroupVoiceMessagingGroupGetVoicePortalResponse *>(&message))
        m_telephony.SetVoicePortalExtension(response->GetExtension());
    return true;
}

void CCallController::Update(int subjectId, IStateChangedEvent *event)
{
    if (subjectId == kSessionModelId) {
        auto *session = dynamic_cast<CSessionModelUpdated *>(event);
        // Both values must match: the update has to concern the ZRI state, and that state has to
        // be logged in. Other session changes send no request.
        if (session != nullptr && session->GetUpdateType() == kZRIStateUpdate &&
            session->GetState() == kLoggedIn)
            RequestVoicePortal();
    } else if (subjectId == CCredentialsModel::kSubjectId) {
        if (auto *credentials = dynamic_cast<CCredentialsModelUpdated *>(event)) {
            // Both ids change under one lock, because request threads copy them through UserId and
            // ApplicationId while this runs on the notifying thread.
            std::lock_guard<std::mutex> guard(m_credentialsLock);
            m_userId = credentials->GetUserId();
            m_applicationId = credentials->GetApplicationId();
        }
    }
}

void CCallController::RequestVoicePortal()
{
    // Each atomic pointer is read once into a local, so the null test and the use see the same
    // value even if a setter runs in between.
    CZRIManager *zri = m_zri;
    CSocketManager *sockets = m_sockets;
    if (zri == nullptr)
        return;
    CZRIGroupVoiceMessagingGroupGetVoicePortalRequest request;
    zri->PrepareVoicePortalRequest(request, UserId(), GetServiceProviderId(), GetGroupId());
    if (sockets != nullptr)
        sockets->Send(&request);
}

void CCallController::GetConferenceCalls(std::vector<std::string> &callIds) const
{
    m_switchboard.GetConferenceCalls(callIds);
}

bool CCallController::SetSocketManager(CSocketManager *sockets)
{
    if (sockets == nullptr)
        return false;
    // Stored before registering, so that a response arriving right after registration can already
    // send through it. A null argument leaves an earlier binding in place.
    m_sockets = sockets;
    sockets->RegisterResponseHandler(kCategory, this);
    return true;
}

void CCallController::ReleaseSocketManager()
{
    if (CSocketManager *sockets = m_sockets)
        sockets->UnregisterResponseHandler(kCategory);
}

void CCallController::AttachTelephonyObserver(IObserver *observer)
{
    if (observer != nullptr)
        m_telephony.Attach(observer);
}

void CCallController::DetachTelephonyObserver(IObserver *observer)
{
    if (observer != nullptr)
        m_telephony.Detach(observer);
}

void CCallController::Reset()
{
    m_profileUpdateCount = 0;
    m_telephony.Reset();
    m_switchboard.Clear();
    m_autoAnswer = false;
    // Taken last, after the switchboard has sent its events: an observer that reads the history
    // from such an event would otherwise block on this lock, which is not recursive.
    std::lock_guard<std::mutex> guard(m_historyLock);
    m_activeCallHistory.clear();
}

void CCallController::GetActiveCallHistoryEntry(std::string &callId, int index) const
{
    std::lock_guard<std::mutex> guard(m_historyLock);
    // The index is tested for a negative value before the cast, which would turn -1 into a huge
    // number. With two entries held, 0 and 1 are valid and 2 gives an empty id.
    const bool held = index >= 0 && index < kActiveCallHistorySize &&
                      static_cast<size_t>(index) < m_activeCallHistory.size();
    callId = held ? m_activeCallHistory[index] : "";
}

std::string CCallController::GetVoiceMailNumber() const
{
    IToolbarOperationsProvider *provider = m_provider;
    if (provider == nullptr)
        return "";
    // The options are fetched on each call, so a changed voice mail setting applies to the next
    // dial or transfer.
    COptionsConfig options;
    provider->GetOptionsConfig(options);
    const COptionsGeneralConfig &general = options.GetGeneralConfig();
    switch (general.GetDialVoiceMailType()) {
    case 0: {
        // A copy, so extension and phone come from the same profile even if the reader thread
        // stores another one meanwhile.
        const SUserProfile profile = m_telephony.GetUserProfile();
        return profile.extension.empty() ? profile.phone : profile.extension;
    }
    case 1:
        return m_telephony.GetVoicePortalExtension();
    case 2:
        return general.GetCustomVoiceMailNumber();
    default:
        return "";
    }
}

bool CCallController::Dial(const std::string &number)
{
    if (number.empty())
        return SendAction("Dial", GetVoiceMailNumber());
    if (!HasDigit(number))
        return false;
    return SendAction("Dial", number);
}

bool CCallController::Redial() { return SendAction("Redial", ""); }

bool CCallController::Answer(const std::string &callId)
{
    std::shared_ptr<CCallNode> node = FindCall(callId);
    if (!node)
        return false;
    // A request that is not allowed yet returns true, since it is remembered on the record;
    // OnCallControlInfo calls Answer again when the bit arrives.
    if (!node->PerformOrMarkPending(CCallNode::kAnswer))
        return true;
    return SendAction("Answer", "", callId.c_str());
}

bool CCallController::Hold(const std::string &callId)
{
    return ConferenceAwareControl(callId, CCallNode::kHold, "Hold", "ConfHold");
}

bool CCallController::Retrieve(const std::string &callId)
{
    // The control checked is retrieve (8), although the action for a single call is named
    // "Answer"; checking kAnswer instead would test the wrong permission.
    return ConferenceAwareControl(callId, CCallNode::kRetrieve, "Answer", "ConfAnswer");
}

bool CCallController::ConferenceAwareControl(const std::string &callId, int control, const char *single,
                                             const char *conference)
{
    std::shared_ptr<CCallNode> node = FindCall(callId);
    if (!node)
        return false;
    // Permission is checked on this one call only, even when the action below then names the whole
    // conference.
    if (!node->PerformOrMarkPending(control))
        return true;
    // Read after the permission check, so membership at the time of sending decides. With
    // conference {A, B}, holding A sends "ConfHold" for both, while holding C sends "Hold" for C
    // alone.
    std::vector<std::string> conferenceCalls;
    m_switchboard.GetConferenceCalls(conferenceCalls);
    if (Contains(conferenceCalls, callId))
        return SendActionForCalls(conference, conferenceCalls);
    return SendAction(single, "", callId.c_str());
}

bool CCallController::Transfer(const std::string &callId, const std::string &number)
{
    std::string target = callId;
    // An empty number also discards a given id, and the active call is used in its place.
    if (callId.empty() || number.empty()) {
        target.clear();
        // The loop does not stop at the first match, so of two active calls the later one in the
        // list is transferred. With no active call nothing is sent.
        for (const std::shared_ptr<CCallNode> &node : GetCalls())
            if (node->GetState() == kActive)
                target = node->GetCallId();
        if (target.empty())
            return false;
    }
    return SendAction("Xfer", number, target.c_str());
}

bool CCallController::TransferConsulted(const std::string &callId, const std::string &secondCallId)
{
    if (callId.empty() || secondCallId.empty())
        return false;
    return SendAction("XferConsult", "", callId.c_str(), secondCallId.c_str());
}

bool CCallController::TransferToVoiceMail(const std::string &callId)
{
    // Resolved first because the transfer needs a target: an unset voice mail number refuses it
    // before an action is built.
    const std::string voiceMail = GetVoiceMailNumber();
    if (callId.empty() || voiceMail.empty())
        return false;
    return SendAction("XferVM", voiceMail, callId.c_str());
}

bool CCallController::Release(const std::string &callId)
{
    if (callId.empty())
        return false;
    return SendAction("Release", "", callId.c_str());
}

bool CCallController::ReleaseConference() { return SendAction("ConfRelease", ""); }

void CCallController::Conference(const std::string &callId)
{
    std::vector<std::string> conference;
    m_switchboard.GetConferenceCalls(conference);
    // Without N-way calling a conference stops at two calls; a third is refused here before any
    // action is sent.
    if (conference.size() >= 2 && !m_telephony.IsNWayCallEnabled())
        return;
    static constexpr int kConferenceable[] = {kActive, kHeld, kRemoteHeld, kRemoteAlerting, kAlerting};
    std::vector<std::string> candidates;
    for (const std::shared_ptr<CCallNode> &node : GetCalls())
        if (std::ranges::find(kConferenceable, node->GetState()) != std::end(kConferenceable))
            candidates.push_back(node->GetCallId());
    // Counts the line's calls in the states above, including those already in the conference. A
    // lone call has nothing to join.
    if (candidates.size() < 2)
        return;
    // Starting takes every candidate, and callId plays no part: with A active and B held,
    // "ConfStart" names both.
    if (conference.empty()) {
        SendActionForCalls("ConfStart", candidates);
        return;
    }
    // Only a call in a suitable state that is not yet a member can be added, so a repeated request
    // for the same call sends nothing.
    if (!Contains(candidates, callId) || Contains(conference, callId))
        return;
    // "ConfAnswer" follows only when "ConfAdd" was sent, so the call is not answered into a
    // conference it was never added to.
    if (!SendActionForCalls("ConfAdd", {callId}))
        return;
    // A fresh action: filling the same one again would append the call id a second time.
    SendActionForCalls("ConfAnswer", {callId});
}

bool CCallController::SendAction(const char *type, const std::string &number, const char *firstCallId,
                                 const char *secondCallId)
{
    CKTPManager *ktp = m_ktp;
    CKTPCallAction action;
    // The null test comes first and short-circuits, so the fill runs only with a manager bound; a
    // failed fill sends nothing.
    if (ktp == nullptr ||
        !ktp->FillCallActionWithNumbers(&action, type, ApplicationId(), number, firstCallId, secondCallId))
        return false;
    return Deliver(action);
}

bool CCallController::SendActionForCalls(const char *type, const std::vector<std::string> &callIds)
{
    CKTPManager *ktp = m_ktp;
    CKTPCallAction action;
    if (ktp == nullptr || !ktp->FillCallAction(&action, type, ApplicationId(), "", callIds))
        return false;
    return Deliver(action);
}

bool CCallController::Deliver(CKTPCallAction &action)
{
    CSocketManager *sockets = m_sockets;
    // False covers both no socket manager and a refused send, so callers cannot tell the two
    // apart.
    return sockets != nullptr && sockets->Send(&action);
}

std::string CCallController::ApplicationId() const
{
    std::lock_guard<std::mutex> guard(m_credentialsLock);
    return m_applicationId;
}

std::string CCallController::UserId() const
{
    std::lock_guard<std::mutex> guard(m_credentialsLock);
    return m_userId;
}
