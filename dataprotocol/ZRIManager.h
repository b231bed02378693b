#pragma once
// Fills ZRI requests with what every request of the data protocol carries besides its own
// arguments: the session id of the current ZRI login and the server version (the process-wide
// GetServerVersion, ZRIProtocolValues.h). The caller makes the request (as a rule on its stack),
// calls the Prepare operation of its kind and, when that returns true, hands the request to
// CSocketManager::Send; the manager keeps no reference to a request and sends nothing itself.
//
// Each Prepare calls the request's SetHeaderValues once. Those documented "false on failure"
// catch every exception on the way (the request may then be half filled and must not be sent);
// the others always return true and let an exception reach the caller.
//
// The manager is used from the reader thread and the user-interface thread; its fields are
// guarded by its own lock.

#include "platform/sync/CriticalSection.h"

#include <string>

class CZRIAuthenticationRequest;
class CZRILoginRequest;
class CZRILogoutRequest;
class CZRIModifyServices;
class CZRIPasswordModifyRequest;
class CZRISystemActivatableFeatureGetListRequest;
class CZRISystemSoftwareVersionGetRequest;
class ZRIUserGetLoginInfoRequest;
class CZRIGetServices;
struct SServiceFlags;

// Directory, speed-dial, call-log, server LDAP, Anywhere and voice portal requests.
class CServiceConfig;
class CZRIAnywhereGetPhoneNumberRequest;
class CZRIAnywhereGetPortalListRequest;
class CZRIGetSpeedDialRequest;
class CZRIGroupDirectoryRequest;
class CZRIGroupVoiceMessagingGroupGetVoicePortalRequest;
class CZRILDAPDirectoryRequest;
class CZRIPersonalDirectoryRequest;
class CZRIUserCallLogsClearRequest;
class CZRIUserCallLogsRequest;
class CZRIUserEnhancedCallLogsRequest;

class CZRIManager {
public:
    // Registers the received ZRI classes with the message factory.
    CZRIManager();
    virtual ~CZRIManager() = default;
    CZRIManager(const CZRIManager &) = delete;
    CZRIManager &operator=(const CZRIManager &) = delete;

    // The session id of the ZRI login about to start (a new MakeClientId each login).
    void SetSessionId(const std::string &sessionId);
    // Stores the flag in the manager and the text as the process-wide server version.
    void SetServerVersion(const std::string &version, bool groupDirectoryOnly);

    // False on failure: user id, session id.
    bool PrepareAuthenticationRequest(CZRIAuthenticationRequest &request, const std::string &userId);
    // False on failure: user id, the password signed with the nonce (lower-case hex MD5 of
    // nonce + ":" + lower-case hex SHA-1 of the password), server version, session id.
    bool PrepareLoginRequest(CZRILoginRequest &request, const std::string &userId,
                             const std::string &password, const std::string &nonce);
    // False on failure: user id, server version, session id.
    bool PrepareLogoutRequest(CZRILogoutRequest &request, const std::string &userId);
    // Server version, session id.
    bool PrepareActivatableFeatureListRequest(CZRISystemActivatableFeatureGetListRequest &request);
    // Session id.
    bool PrepareSoftwareVersionRequest(CZRISystemSoftwareVersionGetRequest &request);
    // User id, session id, old password, new password.
    bool PreparePasswordModifyRequest(CZRIPasswordModifyRequest &request, const std::string &userId,
                                      const std::string &oldPassword, const std::string &newPassword);
    // User id, session id.
    bool PrepareUserGetLoginInfoRequest(ZRIUserGetLoginInfoRequest &request, const std::string &userId);

    // False on failure: user id, server version, session id, the positions to ask for.
    bool PrepareGetServicesRequest(CZRIGetServices &request, SServiceFlags flags, const std::string &userId);

    // ---- Directories, speed dials, call logs, server LDAP, Anywhere and voice portal ----
    // Unless noted, false on failure and the values handed on are: user id, server version,
    // session id.
    // Then the service configuration (not owned), whose Anywhere locations the build reads.
    bool PrepareAnywhereGetPhoneNumberRequest(CZRIAnywhereGetPhoneNumberRequest &request,
                                              const std::string &userId, CServiceConfig *serviceConfig);
    bool PrepareAnywhereGetPortalListRequest(CZRIAnywhereGetPortalListRequest &request,
                                             const std::string &userId, CServiceConfig *serviceConfig);
    bool PrepareCallLogsRequest(CZRIUserCallLogsRequest &request, const std::string &userId);
    bool PrepareEnhancedCallLogsRequest(CZRIUserEnhancedCallLogsRequest &request, const std::string &userId);
    // Then the manager's group-directory-only flag (the exact-user-group criterion; false until
    // the first SetServerVersion) and `userLevel` (true: the user-level command, false: the
    // group-level one).
    bool PrepareGroupDirectoryRequest(CZRIGroupDirectoryRequest &request, const std::string &userId,
                                      bool userLevel);
    bool PreparePersonalDirectoryRequest(CZRIPersonalDirectoryRequest &request, const std::string &userId);
    bool PrepareSpeedDialRequest(CZRIGetSpeedDialRequest &request, const std::string &userId);
    // Then the search key, the page number (0: none) and the last-page flag.
    bool PrepareLDAPDirectoryRequest(CZRILDAPDirectoryRequest &request, const std::string &userId,
                                     const std::string &searchKey, int pageNumber, int lastPage);
    // Always true: user id (unused by the request), server version, session id, service provider
    // id, group id.
    bool PrepareVoicePortalRequest(CZRIGroupVoiceMessagingGroupGetVoicePortalRequest &request,
                                   const std::string &userId, const std::string &serviceProviderId,
                                   const std::string &groupId);
    // User id, the delete-all flag, the missed, received and placed call log ids (each separated
    // by spaces), server version, session id.
    bool PrepareCallLogsClearRequest(CZRIUserCallLogsClearRequest &request, const std::string &userId,
                                     bool deleteAll, const std::string &missedCallLogIds,
                                     const std::string &receivedCallLogIds,
                                     const std::string &placedCallLogIds);

    // False on failure: user id, server version, session id.
    bool PrepareModifyServicesRequest(CZRIModifyServices &request, const std::string &userId);

protected:
    std::string SessionId() const;
    bool IsGroupDirectoryOnly() const;

private:
    // The guarded fill of the requests that carry only the user id, the server version and the
    // session id.
    template <typename Request>
    bool PrepareUserRequest(const char *method, Request &request, const std::string &userId);

    mutable CCriticalSection m_lock;
    std::string m_sessionId;
    bool m_groupDirectoryOnly = false;
};
