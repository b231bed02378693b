/*
 * Fills outgoing requests with the current session id, the server version and the caller's own
 * arguments. The session id and server version have to be set before the Prepare calls that use
 * them, since each call reads the values current at that moment. Most Prepare methods run the fill
 * inside Guarded, which turns an exception into false, while a few fill the request directly. The
 * lock covers only access to the manager's fields and is not held while a request is being filled.
 */
#include "dataprotocol/ZRIManager.h"

#include "connection/GuardedCall.h"
#include "core/SecurityManager.h"
#include "dataprotocol/ZRIAuthenticationRequest.h"
#include "dataprotocol/ZRIGetServices.h"
#include "dataprotocol/ZRILoginRequest.h"
#include "dataprotocol/ZRILogoutRequest.h"
#include "dataprotocol/ZRIMessageClasses.h"
#include "dataprotocol/ZRIModifyServices.h"
#include "dataprotocol/ZRIPasswordModifyRequest.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRISystemActivatableFeatureGetListRequest.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetRequest.h"
#include "dataprotocol/ZRIUserGetLoginInfoRequest.h"
// Directory, speed-dial, call-log, server LDAP, Anywhere and voice portal requests.
#include "dataprotocol/ZRIAnywhereGetPhoneNumberRequest.h"
#include "dataprotocol/ZRIAnywhereGetPortalListRequest.h"
#include "dataprotocol/ZRIGetSpeedDialRequest.h"
#include "dataprotocol/ZRIGroupDirectoryRequest.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalRequest.h"
#include "dataprotocol/ZRILDAPDirectoryRequest.h"
#include "dataprotocol/ZRIPersonalDirectoryRequest.h"
#include "dataprotocol/ZRIUserCallLogsClearRequest.h"
#include "dataprotocol/ZRIUserCallLogsRequest.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsRequest.h"

namespace {

// The steps return no value, so the result tells only whether they ran through, not whether the
// values made sense. The lambdas passed in capture by reference and therefore have to run before
// the Prepare method returns. The method name is passed along by hand, so keep it in step when a
// method is renamed.
template <typename Steps> bool Guarded(const char *method, Steps steps)
{
    return GuardedCall("CZRIManager", method, steps);
}

} // namespace

// Registration happens here so that received messages can be built as soon as a manager exists;
// creating a second manager runs it again.
CZRIManager::CZRIManager() { RegisterZRIMessageClasses(); }

// Works for any request type whose SetHeaderValues takes user id, version and session id in that
// order. A request with further arguments needs its own Guarded call.
template <typename Request>
bool CZRIManager::PrepareUserRequest(const char *method, Request &request, const std::string &userId)
{
    return Guarded(method, [&] { request.SetHeaderValues(userId, GetServerVersion(), SessionId()); });
}

void CZRIManager::SetSessionId(const std::string &sessionId)
{
    // The session id may be read on another thread, so writing the string has to exclude a copy
    // being made in SessionId.
    CSingleLock lock(&m_lock);
    m_sessionId = sessionId;
}

void CZRIManager::SetServerVersion(const std::string &version, bool groupDirectoryOnly)
{
    CSingleLock lock(&m_lock);
    m_groupDirectoryOnly = groupDirectoryOnly;
    // The version does not live in the manager: the Prepare methods read it back through
    // GetServerVersion, while the flag stays in a field behind m_lock.
    SetServerVersionValue(version);
}

std::string CZRIManager::SessionId() const
{
    CSingleLock lock(&m_lock);
    // Returns a copy made under the lock, so a later SetSessionId cannot change the text while a
    // request is being filled with it.
    return m_sessionId;
}

bool CZRIManager::IsGroupDirectoryOnly() const
{
    CSingleLock lock(&m_lock);
    return m_groupDirectoryOnly;
}

bool CZRIManager::PrepareAuthenticationRequest(CZRIAuthenticationRequest &request, const std::string &userId)
{
    // This request takes no server version, so it does not depend on SetServerVersion having been
    // called.
    return Guarded("PrepareAuthenticationRequest", [&] { request.SetHeaderValues(userId, SessionId()); });
}

bool CZRIManager::PrepareLoginRequest(CZRILoginRequest &request, const std::string &userId,
                                      const std::string &password, const std::string &nonce)
{
    return Guarded("PrepareLoginRequest", [&] {
        // The inner hash is always 40 hex digits, so with the nonce "123" the MD5 runs over "123:"
        // plus those digits, 44 characters, and gives 32 hex digits. The colon and the lower-case
        // digits are part of the hashed text; changing either yields a different signature.
        const std::string signedPassword =
            CSecurityManager::GetMD5Hex(nonce + ":" + CSecurityManager::GetSHA1Hex(password));
        // The signed password comes second, before the version. All four arguments are strings, so
        // a swapped pair would still compile.
        request.SetHeaderValues(userId, signedPassword, GetServerVersion(), SessionId());
    });
}

bool CZRIManager::PrepareLogoutRequest(CZRILogoutRequest &request, const std::string &userId)
{
    return PrepareUserRequest("PrepareLogoutRequest", request, userId);
}

bool CZRIManager::PrepareActivatableFeatureListRequest(CZRISystemActivatableFeatureGetListRequest &request)
{
    // Concerns the system rather than a user, so no user id is passed. The fill is direct, and an
    // exception goes on to the caller.
    request.SetHeaderValues(GetServerVersion(), SessionId());
    return true;
}

bool CZRIManager::PrepareSoftwareVersionRequest(CZRISystemSoftwareVersionGetRequest &request)
{
    request.SetHeaderValues(SessionId());
    return true;
}

bool CZRIManager::PreparePasswordModifyRequest(CZRIPasswordModifyRequest &request, const std::string &userId,
                                               const std::string &oldPassword, const std::string &newPassword)
{
    // Unlike the login, both passwords are handed over as given, the old one before the new one.
    request.SetHeaderValues(userId, SessionId(), oldPassword, newPassword);
    return true;
}

bool CZRIManager::PrepareUserGetLoginInfoRequest(ZRIUserGetLoginInfoRequest &request,
                                                 const std::string &userId)
{
    request.SetHeaderValues(userId, SessionId());
    return true;
}

bool CZRIManager::PrepareGetServicesRequest(CZRIGetServices &request, SServiceFlags flags,
                                            const std::string &userId)
{
    // The flags are captured by reference but belong to this call's own copy, so the caller's set
    // is not touched.
    return Guarded("PrepareGetServicesRequest",
                   [&] { request.SetHeaderValues(userId, GetServerVersion(), SessionId(), flags); });
}

// ---- Directories, speed dials, call logs, server LDAP, Anywhere and voice portal ----------

bool CZRIManager::PrepareAnywhereGetPhoneNumberRequest(CZRIAnywhereGetPhoneNumberRequest &request,
                                                       const std::string &userId,
                                                       CServiceConfig *serviceConfig)
{
    return Guarded("PrepareAnywhereGetPhoneNumberRequest", [&] {
        request.SetHeaderValues(userId, GetServerVersion(), SessionId());
        // Only the pointer is handed on, so the configuration has to stay alive until the
        // request's CreateXML has run.
        request.SetServiceConfig(serviceConfig);
    });
}

bool CZRIManager::PrepareAnywhereGetPortalListRequest(CZRIAnywhereGetPortalListRequest &request,
                                                      const std::string &userId,
                                                      CServiceConfig *serviceConfig)
{
    return Guarded("PrepareAnywhereGetPortalListRequest", [&] {
        request.SetHeaderValues(userId, GetServerVersion(), SessionId());
        // The same lifetime rule holds here as for the phone number request.
        request.SetServiceConfig(serviceConfig);
    });
}

bool CZRIManager::PrepareCallLogsRequest(CZRIUserCallLogsRequest &request, const std::string &userId)
{
    return PrepareUserRequest("PrepareCallLogsRequest", request, userId);
}

bool CZRIManager::PrepareEnhancedCallLogsRequest(CZRIUserEnhancedCallLogsRequest &request,
                                                 const std::string &userId)
{
    return PrepareUserRequest("PrepareEnhancedCallLogsRequest", request, userId);
}

bool CZRIManager::PrepareGroupDirectoryRequest(CZRIGroupDirectoryRequest &request, const std::string &userId,
                                               bool userLevel)
{
    return Guarded("PrepareGroupDirectoryRequest", [&] {
        // The flag comes from the manager and userLevel from the caller. IsGroupDirectoryOnly
        // takes the lock by itself, after or before SessionId has released it, so the two never
        // nest.
        request.SetHeaderValues(userId, GetServerVersion(), SessionId(), IsGroupDirectoryOnly(), userLevel);
    });
}

bool CZRIManager::PreparePersonalDirectoryRequest(CZRIPersonalDirectoryRequest &request,
                                                  const std::string &userId)
{
    return PrepareUserRequest("PreparePersonalDirectoryRequest", request, userId);
}

bool CZRIManager::PrepareSpeedDialRequest(CZRIGetSpeedDialRequest &request, const std::string &userId)
{
    return PrepareUserRequest("PrepareSpeedDialRequest", request, userId);
}

bool CZRIManager::PrepareLDAPDirectoryRequest(CZRILDAPDirectoryRequest &request, const std::string &userId,
                                              const std::string &searchKey, int pageNumber, int lastPage)
{
    return Guarded("PrepareLDAPDirectoryRequest", [&] {
        // Page number and last-page flag are both int and adjacent, so a swap would compile: page
        // 3 with flag 0 would become page 0, and the request would then carry no page element.
        request.SetHeaderValues(userId, GetServerVersion(), SessionId(), searchKey, pageNumber, lastPage);
    });
}

bool CZRIManager::PrepareVoicePortalRequest(CZRIGroupVoiceMessagingGroupGetVoicePortalRequest &request,
                                            const std::string &userId, const std::string &serviceProviderId,
                                            const std::string &groupId)
{
    // The ids are passed through unchecked, and empty ones still give true.
    request.SetHeaderValues(userId, GetServerVersion(), SessionId(), serviceProviderId, groupId);
    return true;
}

bool CZRIManager::PrepareCallLogsClearRequest(CZRIUserCallLogsClearRequest &request,
                                              const std::string &userId, bool deleteAll,
                                              const std::string &missedCallLogIds,
                                              const std::string &receivedCallLogIds,
                                              const std::string &placedCallLogIds)
{
    return Guarded("PrepareCallLogsClearRequest", [&] {
        // The order differs from the other requests: the flag and the three id lists come before
        // the version and session id. The lists go missed, received, placed, and the compiler
        // cannot notice an exchange.
        request.SetHeaderValues(userId, deleteAll, missedCallLogIds, receivedCallLogIds, placedCallLogIds,
                                GetServerVersion(), SessionId());
    });
}

bool CZRIManager::PrepareModifyServicesRequest(CZRIModifyServices &request, const std::string &userId)
{
    // This request is filled through SetFields instead of SetHeaderValues, which is why
    // PrepareUserRequest cannot be used although the three values are the same.
    return Guarded("PrepareModifyServicesRequest",
                   [&] { request.SetFields(userId, GetServerVersion(), SessionId()); });
}
