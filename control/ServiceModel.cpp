/*
 * Holds the enabled services, read state and server version under its own lock, while the settings
 * stay in the process-wide CServiceConfig under that object's lock. Enabling services, or moving
 * to a state other than read, drops the settings, so they have to be requested again. Changes and
 * responses reach the observers as one event type, told apart by its update type.
 */
#include "control/ServiceModel.h"

#include "core/AppDataModelUpdated.h"
#include "core/ServiceConfig.h"
#include "core/Utils.h"

namespace {

// The last major version without a greeting-only mailbox.
constexpr int kLastVersionWithoutGreetingOnly = 17;

} // namespace

CServiceModel::CServiceModel() : CSubject(kSubjectId) {}

void CServiceModel::SetEnabledServices(const SServiceFlags &flags)
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    SServiceFlags enabled;
    {
        // The enabled set is built in a local under the configuration's lock and stored under the
        // model's, so the two locks are never nested here.
        CSingleLock configLock(&config->GetLock());
        for (std::size_t i = 0; i < SServiceFlags::SERVICE_COUNT; ++i)
            enabled[i] = flags[i] && config->GetServiceRecord(i).GetAvailability() == 'E';
    }
    {
        CSingleLock lock(&m_lock);
        m_enabled = enabled;
    }
    ResetServices();
}

SServiceFlags CServiceModel::GetEnabledServices() const
{
    CSingleLock lock(&m_lock);
    return m_enabled;
}

void CServiceModel::ResetServices()
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock configLock(&config->GetLock());
    config->Reset();
    for (std::size_t i = 0; i < SServiceFlags::SERVICE_COUNT; ++i)
        config->GetServiceRecord(i).SetState('D');
}

void CServiceModel::SetState(int state)
{
    {
        CSingleLock lock(&m_lock);
        m_state = state;
    }
    if (state != kServicesRead)
        ResetServices();
}

int CServiceModel::GetState() const
{
    CSingleLock lock(&m_lock);
    return m_state;
}

int CServiceModel::SetServerVersion(const std::string &version)
{
    const int major = CUtils::GetMajorVersion(version);
    CSingleLock lock(&m_lock);
    m_majorVersion = major;
    return major;
}

int CServiceModel::GetMajorVersion() const
{
    CSingleLock lock(&m_lock);
    return m_majorVersion;
}

void CServiceModel::AdjustRequestFlags(SServiceFlags &flags) const
{
    // Version 17 drops the greeting flag and 18 keeps it. Before a version is known the major is
    // 0, which drops it too.
    if (GetMajorVersion() <= kLastVersionWithoutGreetingOnly)
        flags[SERVICE_INDEX_VM_GREETING] = false;
}

void CServiceModel::NotifyServicesChanged() { NotifyUpdate(kServicesChanged, nullptr); }

void CServiceModel::NotifyResponse(CGenericMessage *message) { NotifyUpdate(kServiceResponse, message); }

void CServiceModel::NotifyUpdate(int type, CGenericMessage *message)
{
    // The event lives on the stack, so an observer must not keep its pointer after Notify returns.
    CAppDataModelUpdated event;
    event.SetUpdateType(type);
    event.SetResponse(message);
    Notify(&event);
}

void CServiceModel::SetModifiedMask(std::uint32_t mask)
{
    CServiceConfig::GetInstance()->SetModifiedMask(mask);
}
