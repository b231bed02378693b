/*
 * Keeps the process-wide service configuration in step with the server. A ZRI link-up starts the
 * queries, Handle sends each answer to its handler by command name, and the handlers copy the
 * records into the configuration and tell the observers through the model. User changes go the
 * other way: a bit in the modified mask marks them, ModifyUserService sends them and clears the
 * bits, and until then the marked records are kept from being overwritten by answers. The
 * configuration has its own lock; the user id and the no-answer request name share another, and
 * the ring limit has a third.
 */
#include "control/ServiceController.h"

#include "connection/SocketManager.h"
#include "control/CredentialsModel.h"
#include "control/SessionModel.h"
#include "core/CredentialsModelUpdated.h"
#include "core/Logger.h"
#include "core/ServiceConfig.h"
#include "core/SessionModelUpdated.h"
#include "dataprotocol/ZRIAnywhereGetPhoneNumberRequest.h"
#include "dataprotocol/ZRIAnywhereGetPhoneNumberResponse.h"
#include "dataprotocol/ZRIAnywhereGetPortalListRequest.h"
#include "dataprotocol/ZRIAnywhereGetPortalListResponse.h"
#include "dataprotocol/ZRIGetServices.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIModifyServices.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRISystemActivatableFeatureGetListRequest.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetRequest.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char *kClass = "CServiceController";
constexpr int kServiceCategory = 2;
// The version whose servers tell their capabilities before their services are read.
constexpr int kVersionWithFeatureList = 14;
// A services query carries at most this many services; the rest go in a second one.
constexpr std::size_t kMaxServicesPerQuery = 14;
// The services that go in the second query.
constexpr EServiceIndex kSecondQueryServices[] = {SERVICE_INDEX_VM, SERVICE_INDEX_VM_GREETING};

// The limit is 20 until a feature list answer chooses again; only version "14.0" without feature
// 34345 gets 6.
constexpr const char *kMaxRings = "20";
constexpr const char *kMaxRings14 = "6";

// The largest number of rings, one for the process: written on the reader thread, read wherever
// the no-answer record is read.
CCriticalSection &MaxRingsLock()
{
    static CCriticalSection lock;
    return lock;
}
std::string &MaxRings()
{
    // The reference is to the shared string itself, so a caller must hold MaxRingsLock() for as
    // long as it uses it.
    static std::string rings = kMaxRings;
    return rings;
}

// Copies the answer's record of one service into the configuration, unless the record holds a
// change of the user's that has not been sent yet (one of its modified-services bits is set):
// that change is newer than the answer, and the next send carries it.
struct SServiceCopy {
    EServiceIndex service;
    void (*copy)(CServiceConfig &, const CZRIGetServices &);
    // One set bit is enough to hold the copy back: with only SERVICE_MODIFIED_SR_LIST pending, the
    // whole SR record stays as the user left it.
    std::uint32_t pendingBits;
};

// In the order the records are taken.
const SServiceCopy kServiceCopies[] = {
    {SERVICE_INDEX_CFA,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetCFAConfig() = r.GetCFAConfig(); },
     SERVICE_MODIFIED_CFA},
    {SERVICE_INDEX_CFB,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetCFBConfig() = r.GetCFBConfig(); },
     SERVICE_MODIFIED_CFB},
    {SERVICE_INDEX_CFNA,
     [](CServiceConfig &c, const CZRIGetServices &r) {
         c.GetCFNAConfig() = r.GetCFNAConfig();
         // Set after the assignment, which replaces the whole record and would overwrite the
         // limit. This runs under the configuration's lock and takes MaxRingsLock inside it, so
         // code that holds MaxRingsLock must not go on to take the configuration's lock.
         c.GetCFNAConfig().SetMaxNumberOfRings(CServiceController::GetMaxNumberOfRings());
     },
     SERVICE_MODIFIED_CFNA},
    {SERVICE_INDEX_DND,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetDNDConfig() = r.GetDNDConfig(); },
     SERVICE_MODIFIED_DND},
    {SERVICE_INDEX_ACR,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetACRConfig() = r.GetACRConfig(); },
     SERVICE_MODIFIED_ACR},
    {SERVICE_INDEX_ACB,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetACBConfig() = r.GetACBConfig(); },
     SERVICE_MODIFIED_ACB},
    {SERVICE_INDEX_SR, [](CServiceConfig &c, const CZRIGetServices &r) { c.GetSRConfig() = r.GetSRConfig(); },
     SERVICE_MODIFIED_SR | SERVICE_MODIFIED_SR_LIST},
    {SERVICE_INDEX_RO, [](CServiceConfig &c, const CZRIGetServices &r) { c.GetROConfig() = r.GetROConfig(); },
     SERVICE_MODIFIED_RO},
    {SERVICE_INDEX_ECLID,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetECLIDConfig() = r.GetECLIDConfig(); },
     SERVICE_MODIFIED_ECLID},
    {SERVICE_INDEX_ICLID,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetICLIDConfig() = r.GetICLIDConfig(); },
     SERVICE_MODIFIED_ICLID},
    {SERVICE_INDEX_CLIDB,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetCLIDBConfig() = r.GetCLIDBConfig(); },
     SERVICE_MODIFIED_CLIDB},
    {SERVICE_INDEX_TPX,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetTPXConfig() = r.GetTPXConfig(); },
     SERVICE_MODIFIED_TPX | SERVICE_MODIFIED_TPX_IN_OFFICE | SERVICE_MODIFIED_TPX_OUT_OF_OFFICE |
         SERVICE_MODIFIED_TPX_BUSY | SERVICE_MODIFIED_TPX_UNAVAILABLE},
    {SERVICE_INDEX_VM, [](CServiceConfig &c, const CZRIGetServices &r) { c.GetVMConfig() = r.GetVMConfig(); },
     SERVICE_MODIFIED_VM},
    {SERVICE_INDEX_CALL_WAITING,
     [](CServiceConfig &c, const CZRIGetServices &r) { c.GetCallWaitingConfig() = r.GetCallWaitingConfig(); },
     SERVICE_MODIFIED_CALL_WAITING},
    {SERVICE_INDEX_VM_GREETING,
     [](CServiceConfig &c, const CZRIGetServices &r) {
         c.GetVMGreetingOnlyConfig() = r.GetVMGreetingOnlyConfig();
     },
     SERVICE_MODIFIED_VM_GREETING_ONLY},
    {SERVICE_INDEX_VY, [](CServiceConfig &c, const CZRIGetServices &r) { c.GetVYConfig() = r.GetVYConfig(); },
     SERVICE_MODIFIED_VY},
};

} // namespace

// Handle compares the whole name, so each entry must be spelled exactly as the message reports it;
// two begin with "ZRI" and three with "CZRI".
const CServiceController::SCommand CServiceController::kCommands[] = {
    {"ZRIGetServicesResponse", &CServiceController::OnGetServices},
    {"ZRISystemActivatableFeatureGetListResponse", &CServiceController::OnActivatableFeatures},
    {"CZRIModifyServices", &CServiceController::OnModifyServices},
    {"CZRIAnywhereGetPhoneNumberResponse", &CServiceController::OnAnywherePhoneNumbers},
    {"CZRIAnywhereGetPortalListResponse", &CServiceController::OnAnywherePortals},
};

CServiceController::CServiceController() = default;

CServiceController::~CServiceController() { ReleaseSocketManager(); }

std::string CServiceController::GetMaxNumberOfRings()
{
    CSingleLock lock(&MaxRingsLock());
    // The copy that is returned is made before the lock is released, so the caller's string is
    // independent of later changes.
    return MaxRings();
}

std::string CServiceController::GetNoAnswerRequestName() const
{
    CSingleLock lock(&m_lock);
    return m_noAnswerRequestName;
}

// The two locks are taken one after the other and not nested, so this method sets no order between
// them.
void CServiceController::SetNoAnswerRequest(const char *name, const char *maxRings)
{
    {
        CSingleLock lock(&m_lock);
        m_noAnswerRequestName = name;
    }
    CSingleLock lock(&MaxRingsLock());
    MaxRings() = maxRings;
}

std::string CServiceController::UserId() const
{
    CSingleLock lock(&m_lock);
    return m_userId;
}

// The old manager is given up before the new one is stored, and the new one is stored before it
// can deliver answers, because handlers send follow-up requests through m_socketManager. A null
// manager only detaches; the enabled services and the state are set all the same.
bool CServiceController::SetSocketManager(CSocketManager *manager, const SServiceFlags &enabledServices)
{
    ReleaseSocketManager();
    m_socketManager = manager;
    if (manager != nullptr)
        manager->RegisterResponseHandler(kServiceCategory, this);
    m_model.SetEnabledServices(enabledServices);
    m_model.SetState(CServiceModel::kServicesNotRead);
    return true;
}

void CServiceController::ReleaseSocketManager()
{
    // The exchange takes the pointer and clears it in one step, so a manager is unregistered once
    // even when this runs again from the destructor.
    if (CSocketManager *manager = m_socketManager.exchange(nullptr))
        manager->UnregisterResponseHandler(kServiceCategory);
}

void CServiceController::SetZRIManager(CZRIManager *manager) { m_zriManager = manager; }

void CServiceController::AttachObserver(IObserver *observer)
{
    if (observer != nullptr)
        m_model.Attach(observer);
}

// Credentials events only store the user id that later requests carry. Of the session events two
// kinds count: ZRI link-up starts the reading, and a KTP link that is logged out or failed sets
// the state back to not read.
void CServiceController::Update(int subjectId, IStateChangedEvent *event)
{
    if (subjectId == CCredentialsModel::kSubjectId) {
        if (auto *credentials = dynamic_cast<CCredentialsModelUpdated *>(event)) {
            CSingleLock lock(&m_lock);
            m_userId = credentials->GetUserId();
        }
        return;
    }
    // A null event or one of another class gives null here and is dropped by the next test.
    auto *session = dynamic_cast<CSessionModelUpdated *>(event);
    if (subjectId != CSessionModel::kSubjectId || session == nullptr)
        return;
    const int state = session->GetState();
    if (session->GetUpdateType() == CSessionModel::kZRIStateChanged && state == CSessionModel::keLinkUp)
        OnZRILoggedIn();
    else if (session->GetUpdateType() == CSessionModel::kKTPStateChanged &&
             (state == CSessionModel::keLinkLoggedOut || state == CSessionModel::keLinkFailed))
        m_model.SetState(CServiceModel::kServicesNotRead);
}

void CServiceController::OnZRILoggedIn()
{
    // The state changes at link-up, before any answer has arrived, so it does not tell that the
    // configuration is already filled.
    m_model.SetState(CServiceModel::kServicesRead);
    const int major = m_model.SetServerVersion(GetServerVersion());
    // The capabilities are those of this server, once its list has been read.
    SetActivatableFeature34345Active(false);
    SetActivatableFeature51625Active(false);
    CZRIManager *zri = m_zriManager;
    if (zri == nullptr) {
        LogEntry(LOG_WARNING, kClass, "OnZRILoggedIn", "No ZRI manager set!");
        return;
    }
    // On major version 14 only the feature list is asked for here. OnActivatableFeatures requests
    // the services once the answer has come, because the list decides which no-answer request the
    // query must name. Other versions have no such wait and are queried at once.
    if (major == kVersionWithFeatureList) {
        CZRISystemActivatableFeatureGetListRequest request;
        if (zri->PrepareActivatableFeatureListRequest(request))
            Send(&request);
        return;
    }
    CZRISystemSoftwareVersionGetRequest request;
    if (zri->PrepareSoftwareVersionRequest(request))
        Send(&request);
    RequestAllServices();
}

// Asks for the chosen ones of these five services. Unlike RequestAllServices, it does not narrow
// them to the enabled services first.
bool CServiceController::RequestUserServices(bool callForwardingAlways, bool expressProfile,
                                             bool doNotDisturb, bool remoteOffice, bool simultaneousRing)
{
    SServiceFlags flags;
    flags[SERVICE_INDEX_CFA] = callForwardingAlways;
    flags[SERVICE_INDEX_TPX] = expressProfile;
    flags[SERVICE_INDEX_DND] = doNotDisturb;
    flags[SERVICE_INDEX_RO] = remoteOffice;
    flags[SERVICE_INDEX_SR] = simultaneousRing;
    return _RequestUserServices(flags);
}

bool CServiceController::RequestAllServices()
{
    SServiceFlags flags = m_model.GetEnabledServices();
    m_model.AdjustRequestFlags(flags);
    // With all sixteen services set, 16 exceeds 14, so VM and VM_GREETING move to the second query
    // and 14 stay in the first. More than 14 set means at most one is missing, so the second query
    // has at least one service.
    if (flags.Count() <= kMaxServicesPerQuery)
        return _RequestUserServices(flags);
    SServiceFlags second;
    for (EServiceIndex service : kSecondQueryServices) {
        second[service] = flags[service];
        flags[service] = false;
    }
    _RequestUserServices(flags);
    return _RequestUserServices(second);
}

bool CServiceController::_RequestUserServices(const SServiceFlags &flags)
{
    CZRIManager *zri = m_zriManager;
    if (zri == nullptr) {
        LogEntry(LOG_WARNING, kClass, "_RequestUserServices", "No ZRI manager set!");
        return false;
    }
    CZRIGetServices request;
    // Read afresh for each query, since the name changes with the server's feature list.
    request.SetNoAnswerRequestName(GetNoAnswerRequestName());
    return zri->PrepareGetServicesRequest(request, flags, UserId()) && Send(&request);
}

bool CServiceController::ModifyUserService()
{
    CZRIManager *zri = m_zriManager;
    if (zri == nullptr) {
        LogEntry(LOG_WARNING, kClass, "ModifyUserService", "No OSS/ZRI managers set!");
        return false;
    }
    CServiceConfig *config = CServiceConfig::GetInstance();
    // This snapshot decides which bits are cleared after the send. If it holds only DND and the
    // user changes CFA during the send, clearing with ~mask leaves the CFA bit set for the next
    // call.
    const std::uint32_t mask = config->GetModifiedMask();
    if (mask == 0)
        return false;
    // The document is built from the configuration while it is queued, under the send lock, so
    // the configuration's lock is not held across the send.
    CZRIModifyServices request;
    // On failure the bits stay set, so the changes go with the next call and answers still do not
    // overwrite them.
    if (!zri->PrepareModifyServicesRequest(request, UserId()) || !Send(&request))
        return false;
    CSingleLock configLock(&config->GetLock());
    // Reached only after a successful send, so a failed one leaves the ring list's changes
    // uncommitted. Either SR bit is enough.
    if (mask & (SERVICE_MODIFIED_SR_LIST | SERVICE_MODIFIED_SR))
        config->GetSRConfig().CommitRingListChanges();
    // Only what was sent: a change made meanwhile goes with the next call.
    m_model.SetModifiedMask(config->GetModifiedMask() & ~mask);
    return true;
}

bool CServiceController::EnableDND() { return SetDND(true); }

bool CServiceController::DisableDND() { return SetDND(false); }

bool CServiceController::SetDND(bool active)
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        // The block releases the lock before the observers are told and the change is sent, as
        // ModifyUserService must not send while it is held.
        CSingleLock configLock(&config->GetLock());
        CServiceDNDConfig &dnd = config->GetDNDConfig();
        // Already so: on is no failure, off is.
        if (dnd.IsActive() == active)
            return active;
        dnd.SetActive(active);
        // The bit belongs with the new value: with an empty mask ModifyUserService sends nothing,
        // and without the bit an answer on its way could put the old value back.
        config->SetModified(SERVICE_MODIFIED_DND);
    }
    NotifyServicesChanged();
    return ModifyUserService();
}

void CServiceController::NotifyServicesChanged() { m_model.NotifyServicesChanged(); }

bool CServiceController::Handle(CGenericMessage *message)
{
    if (message == nullptr)
        return false;
    // Observers get the raw message before its handler runs, so at this point the configuration
    // does not show the answer yet.
    m_model.NotifyResponse(message);
    const std::string name = message->GetCommandName();
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const SCommand &c) { return name == c.name; });
    // A command that is not in the table counts as handled and gives true; false comes from a null
    // message or from a handler.
    return command == std::end(kCommands) || (this->*command->handler)(message);
}

bool CServiceController::OnGetServices(CGenericMessage *message)
{
    auto *answer = dynamic_cast<CZRIGetServices *>(message);
    if (answer == nullptr)
        return false;
    const SServiceFlags flags = answer->GetRequestFlags();
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        CSingleLock configLock(&config->GetLock());
        config->SetServiceFlags(flags);
        // Read under the same lock as the copying. SetDND changes its value and its bit under that
        // lock too, so its change cannot slip in between the test and the copy.
        const std::uint32_t pending = config->GetModifiedMask();
        for (const SServiceCopy &copy : kServiceCopies) {
            // If the answer covers CFA and DND while a DND change is pending, only CFA is copied.
            if (flags[copy.service] && (copy.pendingBits & pending) == 0)
                copy.copy(*config, *answer);
        }
    }
    // Runs after the lock is released and after the VY record was copied, so the location details
    // that arrive later are applied to the new record.
    if (flags[SERVICE_INDEX_VY] && !RequestAnywhereLists())
        return false;
    NotifyServicesChanged();
    return true;
}

bool CServiceController::RequestAnywhereLists()
{
    CZRIManager *zri = m_zriManager;
    if (zri == nullptr)
        return false;
    CServiceConfig *config = CServiceConfig::GetInstance();
    CZRIAnywhereGetPhoneNumberRequest numbers;
    if (!zri->PrepareAnywhereGetPhoneNumberRequest(numbers, UserId(), config))
        return false;
    Send(&numbers);
    CZRIAnywhereGetPortalListRequest portals;
    if (!zri->PrepareAnywhereGetPortalListRequest(portals, UserId(), config))
        return false;
    Send(&portals);
    return true;
}

bool CServiceController::OnActivatableFeatures(CGenericMessage *)
{
    // The test is on the exact text "14.0", not on the major version used at login. The request
    // name and limit must be set before the services are requested: the query carries the name,
    // and the CFNA copy reads the limit when the answer comes.
    if (GetServerVersion() != "14.0" || IsActivatableFeature34345Active())
        SetNoAnswerRequest(kNoAnswerRequest, kMaxRings);
    else
        SetNoAnswerRequest(kNoAnswerRequest14, kMaxRings14);
    RequestAllServices();
    return true;
}

bool CServiceController::OnModifyServices(CGenericMessage *message)
{
    auto *answer = dynamic_cast<CZRIModifyServices *>(message);
    if (answer == nullptr)
        return false;
    // Read back what the server refused, so the configuration shows the server's settings.
    const SServiceFlags failed = answer->GetFailedServices();
    // Nothing refused means nothing to ask. Otherwise the answer passes through OnGetServices, and
    // as ModifyUserService has cleared the bits of what it sent, those records are no longer held
    // back as pending.
    return failed.Count() == 0 || _RequestUserServices(failed);
}

bool CServiceController::OnAnywherePhoneNumbers(CGenericMessage *message)
{
    auto *answer = dynamic_cast<CZRIAnywhereGetPhoneNumberResponse *>(message);
    if (answer == nullptr)
        return false;
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock configLock(&config->GetLock());
    // The details of locations the user changed and nothing has sent yet stay the user's.
    if (!config->IsModified(SERVICE_MODIFIED_VY))
        config->GetVYConfig().UpdateLocations(answer->GetLocations());
    return true;
}

bool CServiceController::OnAnywherePortals(CGenericMessage *message)
{
    auto *answer = dynamic_cast<CZRIAnywhereGetPortalListResponse *>(message);
    if (answer == nullptr)
        return false;
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock configLock(&config->GetLock());
    // Unlike the locations, the portals are replaced even while a VY change is pending.
    config->GetVYConfig().SetPortals(answer->GetPortals());
    return true;
}

bool CServiceController::Send(CGenericMessage *message)
{
    // Read once into a local, so the null test and the call use the same pointer even if the
    // member is cleared in between. Without a manager the result is false.
    CSocketManager *manager = m_socketManager;
    return manager != nullptr && manager->Send(message);
}
