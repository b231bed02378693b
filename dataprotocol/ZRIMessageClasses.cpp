/*
 * Connects each kind of received message with a function that creates an empty object of the
 * matching class. RegisterZRIMessageClasses hands these pairs to XMLMessageProcessor, and the
 * CZRIManager constructor calls it. A new received class needs its own entry here, under a key of
 * ZRIMessageClass.
 */
#include "dataprotocol/ZRIMessageClasses.h"

#include "connection/XMLMessageProcessor.h"
#include "dataprotocol/ZRIAnywhereGetPhoneNumberResponse.h"
#include "dataprotocol/ZRIAnywhereGetPortalListResponse.h"
#include "dataprotocol/ZRIAuthenticationResponse.h"
#include "dataprotocol/ZRIErrorGroupResponse.h"
#include "dataprotocol/ZRIErrorResponse.h"
#include "dataprotocol/ZRIGetServices.h"
#include "dataprotocol/ZRIGetSpeedDialResponse.h"
#include "dataprotocol/ZRIGroupDirectoryResponse.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalResponse.h"
#include "dataprotocol/ZRILDAPDirectoryResponse.h"
#include "dataprotocol/ZRILoginResponse.h"
#include "dataprotocol/ZRILoginResponse14sp4.h"
#include "dataprotocol/ZRILogoutRequest.h"
#include "dataprotocol/ZRIModifyServices.h"
#include "dataprotocol/ZRIPasswordModifyResponse.h"
#include "dataprotocol/ZRIPersonalDirectoryResponse.h"
#include "dataprotocol/ZRISystemActivatableFeatureGetListResponse.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetResponse.h"
#include "dataprotocol/ZRIUserCallLogsResponse.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsResponse.h"
#include "dataprotocol/ZRIUserGetLoginInfoResponse.h"

namespace {

// One class handles two kinds of answer, told apart by the constructor flag. A registered creator
// takes no arguments, so each flag value needs its own function. The caller receives a raw pointer
// from new and with it the ownership.
CZRIXMLMessage *NewEnhancedCallLogs16() { return new CZRIUserEnhancedCallLogsResponse(false); }
CZRIXMLMessage *NewEnhancedCallLogs17sp4() { return new CZRIUserEnhancedCallLogsResponse(true); }

} // namespace

void RegisterZRIMessageClasses()
{
    using C = ZRIMessageClass;
    // Calling through this pointer works because RegisterZRIClass needs no object; auto also
    // requires that it has no overloads.
    auto join = &XMLMessageProcessor::RegisterZRIClass;

    // Session
    join(C::AuthenticationResponse, &NewZRIMessage<CZRIAuthenticationResponse>);
    join(C::LoginResponse, &NewZRIMessage<CZRILoginResponse>);
    // The two login answers have separate keys and classes, because only this one carries the
    // group and service provider ids.
    join(C::LoginResponse14sp4, &NewZRIMessage<CZRILoginResponse14sp4>);
    // A request among the answers, because the server can send a logout too. GetServices and
    // ModifyServices below are likewise classes that the manager also fills for sending.
    join(C::LogoutRequest, &NewZRIMessage<CZRILogoutRequest>);
    join(C::UserGetLoginInfoResponse, &NewZRIMessage<CZRIUserGetLoginInfoResponse>);
    join(C::PasswordModifyResponse, &NewZRIMessage<CZRIPasswordModifyResponse>);
    // Errors
    join(C::ErrorResponse, &NewZRIMessage<CZRIErrorResponse>);
    join(C::ErrorGroupResponse, &NewZRIMessage<CZRIErrorGroupResponse>);
    // System queries
    join(C::SystemSoftwareVersionGetResponse, &NewZRIMessage<CZRISystemSoftwareVersionGetResponse>);
    join(C::SystemActivatableFeatureGetListResponse,
         &NewZRIMessage<CZRISystemActivatableFeatureGetListResponse>);
    // Services
    join(C::GetServices, &NewZRIMessage<CZRIGetServices>);
    // Directories, speed dials, call logs, Anywhere and the voice portal
    join(C::GroupDirectoryResponse, &NewZRIMessage<CZRIGroupDirectoryResponse>);
    join(C::PersonalDirectoryResponse, &NewZRIMessage<CZRIPersonalDirectoryResponse>);
    join(C::GetSpeedDialResponse, &NewZRIMessage<CZRIGetSpeedDialResponse>);
    join(C::LDAPDirectoryResponse, &NewZRIMessage<CZRILDAPDirectoryResponse>);
    join(C::AnywhereGetPhoneNumberResponse, &NewZRIMessage<CZRIAnywhereGetPhoneNumberResponse>);
    join(C::AnywhereGetPortalListResponse, &NewZRIMessage<CZRIAnywhereGetPortalListResponse>);
    join(C::GroupVoiceMessagingGroupGetVoicePortalResponse,
         &NewZRIMessage<CZRIGroupVoiceMessagingGroupGetVoicePortalResponse>);
    join(C::UserCallLogsResponse, &NewZRIMessage<CZRIUserCallLogsResponse>);
    // The two keys must stay paired with their own creators: 16 passes false and 17sp4 passes
    // true. Exchanging them would still compile, as both functions have the same type.
    join(C::UserEnhancedCallLogsResponse16, &NewEnhancedCallLogs16);
    join(C::UserEnhancedCallLogsResponse17sp4, &NewEnhancedCallLogs17sp4);
    // Service settings change
    join(C::ModifyServices, &NewZRIMessage<CZRIModifyServices>);
}
