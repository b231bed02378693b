#pragma once
// Which telephony services the account may use and whether their settings have been read this
// session, with the server's major version. Its observers (subject 5) hear of changed service
// settings (CAppDataModelUpdated type 0) and of every service response (type 13).
//
// The settings themselves live in the process-wide CServiceConfig; the model resets them. Its own
// fields are read and written on the reader and user-interface threads under its lock.

#include "core/ServiceFlags.h"
#include "core/Subject.h"
#include "platform/sync/CriticalSection.h"

#include <cstdint>
#include <string>

class CGenericMessage;

class CServiceModel : public CSubject {
public:
    static constexpr int kSubjectId = 5;
    // The service state: settings not read, or read this session.
    enum { kServicesNotRead = 0, kServicesRead = 2 };
    // The update types of CAppDataModelUpdated this model sends.
    enum { kServicesChanged = 0, kServiceResponse = 13 };

    CServiceModel();

    // Enables each flagged service whose record is available to the account, then resets the
    // settings.
    void SetEnabledServices(const SServiceFlags &flags);
    SServiceFlags GetEnabledServices() const;
    // Resets the process-wide settings; every record is marked not read ('D').
    void ResetServices();
    // Any state but "read" resets the settings.
    void SetState(int state);
    int GetState() const;
    // Keeps and returns the major version of the version text.
    int SetServerVersion(const std::string &version);
    int GetMajorVersion() const;
    // Servers up to 17 have no greeting-only mailbox to ask for.
    void AdjustRequestFlags(SServiceFlags &flags) const;

    void NotifyServicesChanged();
    // The message stays the caller's.
    void NotifyResponse(CGenericMessage *message);
    void SetModifiedMask(std::uint32_t mask);

private:
    void NotifyUpdate(int type, CGenericMessage *message);

    mutable CCriticalSection m_lock;
    SServiceFlags m_enabled;
    int m_state = kServicesNotRead;
    int m_majorVersion = 0;
};
