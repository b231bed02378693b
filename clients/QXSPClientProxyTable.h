/*
 * Builds the rows that tie a method's name and DISPID to the matching member function of an
 * interface, for whichever proxy interface `I` the caller names. One function template returns the
 * leading rows and the other calls it and appends the rest, so a change to a leading row reaches
 * the users of both. The caller supplies the public name of GetUserName, the one name that is not
 * fixed here. Each call builds a new vector and returns it by value; no state is shared, so a
 * caller can append members of its own to the result.
 */
#pragma once
// The dispatch table members that the toolbars' IQXTBProxy and the Outlook add-in's IQXTBProxy2
// share: the same 45 methods in the same order (the order of the interfaces' slots after the seven
// of IDispatch), the same DISPIDs (28 is not used) and the same help strings. Only the name under
// which GetUserName is found differs, and IQXTBProxy2 adds members after these.

#include "platform/com/Dispatch.h"

#include <vector>

// The first 36 members, Login (1) to Disconnect (37), which the Firefox library's IQXTBProxyFireFox
// shares as well.
template <class I> std::vector<SMethodEntry> QXSPClientProxyLeadingMembers(const char *userNameName)
{
    // Position and DISPID agree only up to GetDialMRUList, the 27th row with DISPID 27. SpeedDial8
    // is the 28th row but has 29, and from there each DISPID is one more than the row's position,
    // up to Disconnect, the 36th row with 37. A DISPID must therefore not be worked out from an
    // index. Late-bound callers may keep the numbers, so renumbering a row would make them call a
    // different method. Each row takes the address of a member of `I`, so an interface that lacks
    // one, OLAllContacts for instance, fails to compile here.
    return {
        Documented(DispMember<&I::Login>("Login", 1), "Login to the QX server"),
        Documented(DispMember<&I::Logout>("Logout", 2), "Logout from the QX server"),
        Documented(DispMember<&I::GetUserName>(userNameName, 3), "Get the current user name"),
        Documented(DispMember<&I::RequestOptionDialog>("RequestOptionDialog", 4), "Show Options dialog"),
        Documented(DispMember<&I::RequestServicesDialog>("RequestServicesDialog", 5), "Show Service dialog"),
        Documented(DispMember<&I::RequestFullUpdate>("RequestFullUpdate", 6),
                   "Requst the server to send all parameters"),
        Documented(DispMember<&I::RequestCallHistory>("RequestCallHistory", 7),
                   "Request the SP to prepare call history"),
        Documented(DispMember<&I::RequestGroupDirectory>("RequestGroupDirectory", 8),
                   "Request the SP to prepare the group directory"),
        Documented(DispMember<&I::RequestPersonalDirectory>("RequestPersonalDirectory", 9),
                   "Request the SP to prepare the personal directory"),
        Documented(DispMember<&I::RequestSpeedDials>("RequestSpeedDials", 10),
                   "Request the SP to prepare the speed dials"),
        Documented(DispMember<&I::RequestSearch>("RequestSearch", 11), "method RequestSearch"),
        Documented(DispMember<&I::ToggleService>("ToggleService", 12),
                   "Toggle a service (on->off or off->on)"),
        Documented(DispMember<&I::ChangeTarvexProfile>("ChangeTarvexProfile", 13),
                   "Changes the Tarvex Express profile"),
        Documented(DispMember<&I::DialNumber>("DialNumber", 14), "Dial the specified number"),
        Documented(DispMember<&I::AnswerCall>("AnswerCall", 15), "Answer the call"),
        Documented(DispMember<&I::EndCall>("EndCall", 16), "End the call"),
        Documented(DispMember<&I::HoldCall>("HoldCall", 17), "Put the call on hold"),
        Documented(DispMember<&I::UnholdCall>("UnholdCall", 18), "Inhold the call"),
        Documented(DispMember<&I::XRefConsulted>("XRefConsulted", 19), "Transfer two calls together"),
        Documented(DispMember<&I::TransferBlind>("TransferBlind", 20),
                   "Transfer the cal to the number blindly"),
        Documented(DispMember<&I::TransferToVoiceMail>("TransferToVoiceMail", 21),
                   "Transfer the call to voice mail"),
        Documented(DispMember<&I::SmartTransfer>("SmartTransfer", 22), "Perform smart transfer"),
        Documented(DispMember<&I::StartConference>("StartConference", 23),
                   "Start a conference between two active calls"),
        Documented(DispMember<&I::EndConference>("EndConference", 24), "End the current conference"),
        Documented(DispMember<&I::GetFeatureAvailability>("GetFeatureAvailability", 25),
                   "Returns the feature availability state"),
        Documented(DispMember<&I::GetSearchMRUList>("GetSearchMRUList", 26), "Returns search MRU list"),
        Documented(DispMember<&I::GetDialMRUList>("GetDialMRUList", 27), "Returns dial numbers MRU list"),
        Documented(DispMember<&I::SpeedDial8>("SpeedDial8", 29), "Dial a SpeedDial8 number"),
        Documented(DispMember<&I::SpeedDial100>("SpeedDial100", 30), "Dial a SpeedDial100 number"),
        Documented(DispMember<&I::OLAllContacts>("OLAllContacts", 31),
                   "Find out whether OL should retrieve all contacts"),
        Documented(DispMember<&I::KeepSPAlive>("KeepSPAlive", 32), "method KeepSPAlive"),
        Documented(DispMember<&I::CustomTransfer>("CustomTransfer", 33), "method CustomTransfer"),
        Documented(DispMember<&I::StartCustomTransferOperation>("StartCustomTransferOperation", 34),
                   "method StartCustomTransferOperation"),
        Documented(DispMember<&I::StopCustomTransferOperation>("StopCustomTransferOperation", 35),
                   "method StopCustomTransferOperation"),
        Documented(DispMember<&I::Connect>("Connect", 36), "method Connect"),
        Documented(DispMember<&I::Disconnect>("Disconnect", 37), "method Disconnect"),
    };
}

// The full shared table: the 36 leading rows followed by the nine that start at GetCurrentCalls.
// `I` must declare all 45 methods, since naming a member it does not have stops the compilation;
// an interface with the leading methods alone can use only the function above. `userNameName` is
// handed on unchanged and affects the GetUserName row and no other.
template <class I> std::vector<SMethodEntry> QXSPClientProxyMembers(const char *userNameName)
{
    std::vector<SMethodEntry> members = QXSPClientProxyLeadingMembers<I>(userNameName);
    // These rows continue the numbering without a gap, 38 to 46, so the table's last row is the
    // 45th and has DISPID 46. A new shared method belongs in this list only if both interfaces
    // declare it at the same slot.
    std::vector<SMethodEntry> trailing{
        Documented(DispMember<&I::GetCurrentCalls>("GetCurrentCalls", 38), "method GetCurrentCalls"),
        Documented(DispMember<&I::GetConferenceCallsIDs>("GetConferenceCallsIDs", 39),
                   "Returns calls in the current conference"),
        Documented(DispMember<&I::GetConferenceCalls>("GetConferenceCalls", 40),
                   "Returns the number of calls in the current conference"),
        Documented(DispMember<&I::IsCallInConference>("IsCallInConference", 41),
                   "Returns TRUE if the call is in the current conference"),
        Documented(DispMember<&I::GetActiveCallHistory>("GetActiveCallHistory", 42),
                   "method GetActiveCallHistory"),
        Documented(DispMember<&I::LinesBoxSetSel>("LinesBoxSetSel", 43), "method LinesBoxSetSel"),
        Documented(DispMember<&I::LinesBoxGetSel>("LinesBoxGetSel", 44), "method LinesBoxGetSel"),
        Documented(DispMember<&I::GetAnywhereLocations>("GetAnywhereLocations", 45),
                   "method GetAnywhere Locations"),
        Documented(DispMember<&I::ToggleAnywhereLocation>("ToggleAnywhereLocation", 46),
                   "Enable or disable anywhere location"),
    };
    // Appending at the end keeps the rows in slot order; inserting anywhere else would shift the
    // leading rows away from their slots.
    members.insert(members.end(), trailing.begin(), trailing.end());
    return members;
}
