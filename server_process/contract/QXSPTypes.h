#pragma once
// The identifiers, enumerations and records of the server process's COM contract. Every client
// (the add-ins, the toolbars, the Firefox proxy, the server's own forwarding) is built against
// these values; none of them may change.

#include "platform/com/RecordInfo.h"

inline constexpr GUID LIBID_QX_Vst_Ent_SPLib = MakeGuid("50C3D43C-56A8-4499-AA87-A2BF4AF90D6E");
inline constexpr CLSID CLSID_QXSPProxy = MakeGuid("1B9C89A2-545D-4C08-86B9-07065EB25A2F");
inline constexpr IID IID_IQXSP = MakeGuid("02D01B0A-706B-49F3-A6A1-A0BC3E53F429");
inline constexpr IID DIID__IQXSPEvents = MakeGuid("FEA69014-2AFD-43FA-9D4B-FBBF20FB4899");
inline constexpr GUID GUID_SCallInfo = MakeGuid("ED11B22C-3DA8-4E00-9E3A-2D96EAE8A012");
inline constexpr GUID GUID_AnywhereLocationItem = MakeGuid("0E1F8909-7DEC-45DD-B70C-1D3A7DA8E2E6");
// The server program's AppID.
inline constexpr GUID APPID_QX_Vst_Ent_SP = MakeGuid("9C1D9C27-ED11-474C-A026-ABEE9B88952B");

// IQXSP::ToggleService, ChangeTarvexProfile or ToggleAnywhereLocation while the services dialog is
// open, which edits the service records: the change was not carried out (the records are in use).
inline constexpr HRESULT QXSP_E_SERVICES_DIALOG_OPEN = HRESULT_FROM_WIN32(ERROR_BUSY);

typedef enum : LONG {
    SP_NOT_LOGGED_IN = 0,
    SP_ATTEMPTING_LOGIN = 1,
    SP_LOGGED_IN = 2,
    SP_ATTEMPTING_LOGOUT = 3,
    SP_ATTEMPTING_RELOGIN = 4,
    SP_LOG_IN_ERROR = 5,
} ESPSessionState;

typedef enum : LONG {
    keSPCSIdle = 0,
    keSPCSAlerting = 1,
    keSPCSActive = 2,
    keSPCSHeld = 3,
    keSPCSRemoteHeld = 4,
    keSPCSReleased = 5,
    keSPCSDetached = 6,
    keSPCSRemoteAlerting = 7,
    keSPCSLocalAlerting = 8,
} ESPCallState;

typedef enum : LONG {
    keSPMSCFA = 0,
    keSPMSCFB = 1,
    keSPMSCFNA = 2,
    keSPMSDND = 3,
    keSPMSCLIBD = 4,
    keSPMSRemoteOffice = 5,
    keSPMSSimRing = 6,
    keSPMSCallHistory = 7,
    keSPMS3WayCall = 8,
    keSPMSNWayCall = 9,
    keSPMSVoiceMail = 10,
    keSPMSSpeedDial = 11,
    keSPMSAnywhere = 12,
    keSPMSTarvex = 13,
    keSPMSVoiceMailGreetingOnly = 14,
} ESPModifyServices;

typedef enum : LONG {
    keSPFSHidden = 0,
    keSPFSEnabled = 1,
    keSPFSDisabled = 2,
} ESPFeatureState;

typedef enum : LONG {
    keSPSSDisabled = 0,
    keSPSSActive = 1,
    keSPSSNonactive = 2,
} ESPServiceState;

typedef enum : LONG {
    // Options pages.
    keSPFAOptionsGeneral,
    keSPFAOptionsAccount,
    keSPFAOptionsConnection,
    keSPFAOptionsProxy,
    keSPFAOptionsDialingRules,
    keSPFAOptionsOutlookIntegration,
    keSPFAOptionsWebPopURL,
    keSPFAOptionsLDAPIntegration,
    // Services pages.
    keSPFAServicesAnonymousCallRejection,
    keSPFAServicesCallForwardingAlways,
    keSPFAServicesCallForwardingBusy,
    keSPFAServicesCallForwardingNoAnswer,
    keSPFAServicesDoNotDisturb,
    keSPFAServicesTarvexExpress,
    keSPFAServicesExternalCLIDDelivery,
    keSPFAServicesInternalCLIDDelivery,
    keSPFAServicesSimultaneousRinging,
    keSPFAServicesAutomaticCallback,
    keSPFAServicesCLIDDeliveryBlocking,
    keSPFAServicesRemoteOffice,
    keSPFAServicesCallWaiting,
    keSPFAServicesVoiceManagement,
    keSPFAServicesToastAddVCard,
    keSPFAServicesToastWebPopURL,
    // The browser toolbars.
    keSPFAIEPortalLogin,
    keSPFAIERemoteOffice,
    keSPFAIETarvexExpress,
    keSPFAIECLIDDeliveryBlocking,
    keSPFAIESimultaneousRinging,
    keSPFAIECallForwardingAlways,
    keSPFAIECallForwardingNoAnswer,
    keSPFAIECallForwardingBusy,
    keSPFAIEDoNotDisturb,
    keSPFAIESpeedDial,
    keSPFAIECallHistory,
    keSPFAIEPersonalDirectory,
    keSPFAIEGroupDirectory,
    keSPFAIESearch,
    keSPFAIELinks,
    keSPFAIESDialNumber,
    keSPFAIECCDialNumber,
    keSPFAIEAnswer,
    keSPFAIEHold,
    keSPFAIEVoiceMail,
    keSPFAIETransfer,
    keSPFAIESConference,
    keSPFAIECCConference,
    keSPFAIEEndCall,
    keSPFAIECallLines,
    // The Outlook add-in.
    keSPFAOLPortalLogin,
    keSPFAOLRemoteOffice,
    keSPFAOLTarvexExpress,
    keSPFAOLSimultaneousRinging,
    keSPFAOLCallForwardingAlways,
    keSPFAOLCallForwardingNoAnswer,
    keSPFAOLCallForwardingBusy,
    keSPFAOLDoNotDisturb,
    keSPFAOLSpeedDial,
    keSPFAOLCallHistory,
    keSPFAOLPersonalDirectory,
    keSPFAOLGroupDirectory,
    keSPFAOLSearch,
    keSPFAOLLinks,
    keSPFAOLDialContact,
    keSPFAOLDialNumber,
    keSPFAOLAnswer,
    keSPFAOLHold,
    keSPFAOLVoiceMail,
    keSPFAOLTransfer,
    keSPFAOLConference,
    keSPFAOLEndCall,
    keSPFAOLCallLines,
    // The directories searched.
    keSPFASearchGroupDirectory,
    keSPFASearchPersonalDirectory,
    keSPFASearchOutlookContacts,
    keSPFASearchLDAPContacts,
    // Later additions.
    keSPFACalVoraAnywhere,
    keSPFAIEAnywhere,
    keSPFAOLAnywhere,
    keSPFAServicesVMGreetingOnly,
} ESPFeatureAvailability;

// One call as the clients see it.
struct SCallInfo {
    BSTR bstrCallID;
    ESPCallState eCallState;
    BSTR bstrName;        // at most 50 characters
    BSTR bstrPhoneNumber; // at most 50 characters
    LONG lPersonality;
    VARIANT_BOOL vbCanAnswer;
    VARIANT_BOOL vbCanHold;
    VARIANT_BOOL vbCanUnhold;
};

// One Anywhere location; `bEnableLine` is 1 for an active location, else 0 (not VARIANT_TRUE).
struct AnywhereLocationItem {
    BSTR bstrPhoneNo;
    BSTR bstrDescription;
    VARIANT_BOOL bEnableLine;
};

const SRecordDescription &SCallInfoDescription();
const SRecordDescription &AnywhereLocationItemDescription();
