/*
 * Describes the server's two automation interfaces as data: the methods clients call by dispatch
 * id, and the events fired at their sinks. Each table is a function-local static, built on the
 * first call and handed out by reference from then on. Method entries are tied to the members of
 * IQXSP by pointer, while event entries have no C++ method behind them and spell out their
 * parameter types by hand.
 */
#include "server_process/contract/IQXSP.h"

// The member pointers make the compiler reject an entry whose method was removed or renamed, but
// the name string and the id beside it are plain data that nothing here checks.
const SInterfaceTable &IQXSP::Table()
{
    // Entries follow the declaration order of IQXSP, and ids are not positions: 22, 28 and 32 to
    // 35 are skipped, so StartConference is the 22nd entry with id 23 and GetCurrentCalls the 30th
    // with id 36. Renumbering to close a gap would break late-bound callers that kept the old ids.
    static const SInterfaceTable table{
        Iid,
        "IQXSP",
        false,
        {
            DispMember<&IQXSP::Login>("Login", 1),
            DispMember<&IQXSP::Logout>("Logout", 2),
            DispMember<&IQXSP::GetUserName>("GetUserName", 3),
            DispMember<&IQXSP::RequestOptionDialog>("RequestOptionDialog", 4),
            DispMember<&IQXSP::RequestServicesDialog>("RequestServicesDialog", 5),
            DispMember<&IQXSP::RequestFullUpdate>("RequestFullUpdate", 6),
            DispMember<&IQXSP::RequestCallHistory>("RequestCallHistory", 7),
            DispMember<&IQXSP::RequestGroupDirectory>("RequestGroupDirectory", 8),
            DispMember<&IQXSP::RequestPersonalDirectory>("RequestPersonalDirectory", 9),
            DispMember<&IQXSP::RequestSpeedDials>("RequestSpeedDials", 10),
            DispMember<&IQXSP::RequestSearch>("RequestSearch", 11),
            DispMember<&IQXSP::ToggleService>("ToggleService", 12),
            DispMember<&IQXSP::ChangeTarvexProfile>("ChangeTarvexProfile", 13),
            DispMember<&IQXSP::DialNumber>("DialNumber", 14),
            DispMember<&IQXSP::AnswerCall>("AnswerCall", 15),
            DispMember<&IQXSP::EndCall>("EndCall", 16),
            DispMember<&IQXSP::HoldCall>("HoldCall", 17),
            DispMember<&IQXSP::UnholdCall>("UnholdCall", 18),
            DispMember<&IQXSP::XRefConsulted>("XRefConsulted", 19),
            DispMember<&IQXSP::TransferBlind>("TransferBlind", 20),
            DispMember<&IQXSP::TransferToVoiceMail>("TransferToVoiceMail", 21),
            DispMember<&IQXSP::StartConference>("StartConference", 23),
            DispMember<&IQXSP::EndConference>("EndConference", 24),
            DispMember<&IQXSP::GetFeatureAvailability>("GetFeatureAvailability", 25),
            DispMember<&IQXSP::GetSearchMRUList>("GetSearchMRUList", 26),
            DispMember<&IQXSP::GetDialMRUList>("GetDialMRUList", 27),
            DispMember<&IQXSP::SpeedDial8>("SpeedDial8", 29),
            DispMember<&IQXSP::SpeedDial100>("SpeedDial100", 30),
            DispMember<&IQXSP::GetHTMLDisplayCookie>("GetHTMLDisplayCookie", 31),
            DispMember<&IQXSP::GetCurrentCalls>("GetCurrentCalls", 36),
            DispMember<&IQXSP::GetConferenceCallsIDs>("GetConferenceCallsIDs", 37),
            DispMember<&IQXSP::GetActiveCallHistory>("GetActiveCallHistory", 38),
            DispMember<&IQXSP::LinesBoxSetSel>("LinesBoxSetSel", 39),
            DispMember<&IQXSP::LinesBoxGetSel>("LinesBoxGetSel", 40),
            DispMember<&IQXSP::RemovesCallLog>("RemovesCallLog", 41),
            DispMember<&IQXSP::GetCallLogsLocalized>("GetCallLogsLocalized", 42),
            DispMember<&IQXSP::GetAnywhereLocations>("GetAnywhereLocations", 43),
            DispMember<&IQXSP::ToggleAnywhereLocation>("ToggleAnywhereLocation", 44),
            DispMember<&IQXSP::GetLocalizedString>("GetLocalizedString", 45),
        },
    };
    // The same object is returned on every call, so its address stays valid until the process
    // exits.
    return table;
}

// Code that fires an event has to pass arguments matching the types listed here, in number and
// order. The pairs are easily confused: TelephonyAddCall takes five parameters,
// TelephonyUpdateCall only the first four of those types.
const SInterfaceTable &QXSPEventsTable()
{
    // The array flag combined with the element type: 0x2000 | 8 gives 0x2008, an array of BSTR.
    constexpr VARTYPE kStringArray = VT_ARRAY | VT_BSTR;
    // The flag after the name is true here and false for IQXSP, which is a dual interface and not
    // a pure dispinterface. Id 11 is unused, so the 17 events end at id 18.
    static const SInterfaceTable table{
        DIID__IQXSPEvents,
        "_IQXSPEvents",
        true,
        {
            DispEvent("OnOptionsDialogVisible", DISPID_OnOptionsDialogVisible, {VT_BOOL}),
            DispEvent("OnServicesDialogVisible", DISPID_OnServicesDialogVisible, {VT_BOOL}),
            DispEvent("OnSessionStateChanged", DISPID_OnSessionStateChanged, {VT_I4}),
            DispEvent("OnServiceStateChanged", DISPID_OnServiceStateChanged, {VT_I4}),
            DispEvent("AddVCard", DISPID_AddVCard, {VT_BSTR, VT_BSTR, VT_BSTR}),
            DispEvent("TelephonyAddCall", DISPID_TelephonyAddCall, {VT_BSTR, VT_I4, VT_BSTR, VT_BSTR, VT_I4}),
            DispEvent("TelephonyUpdateCall", DISPID_TelephonyUpdateCall, {VT_BSTR, VT_I4, VT_BSTR, VT_BSTR}),
            DispEvent("TelephonyRemoveCall", DISPID_TelephonyRemoveCall, {VT_BSTR}),
            DispEvent("TelephonyCallControlInfo", DISPID_TelephonyCallControlInfo,
                      {VT_BSTR, VT_BOOL, VT_BOOL, VT_BOOL}),
            DispEvent("TelephonyClearSwitchboard", DISPID_TelephonyClearSwitchboard, {}),
            DispEvent("OnShowHTML", DISPID_OnShowHTML, {VT_BSTR, VT_I4}),
            DispEvent("OnServiceConfigChanged", DISPID_OnServiceConfigChanged, {VT_I4, VT_I4}),
            DispEvent("OnTarvexConfigChanged", DISPID_OnTarvexConfigChanged, {VT_I4, VT_I4}),
            DispEvent("OnRefreshSearchMRU", DISPID_OnRefreshSearchMRU, {kStringArray}),
            DispEvent("OnRefreshDialMRU", DISPID_OnRefreshDialMRU, {kStringArray}),
            DispEvent("OnLinesBoxSelectionChange", DISPID_OnLinesBoxSelectionChange, {VT_BSTR}),
            DispEvent("UpdateVoiceMail", DISPID_UpdateVoiceMail, {VT_BOOL, VT_BOOL}),
        },
    };
    return table;
}
