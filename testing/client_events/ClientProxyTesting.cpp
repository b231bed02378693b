/*
 * Supplies a table of event cases, each pairing the text of an event with the text of the handler
 * call it should lead to. Arguments follow the name, parted by "|", and lists stand in square
 * brackets. An empty second text means that no handler call is expected.
 */
#include "testing/client_events/ClientProxyTesting.h"

namespace testing_clients {

// The cookies are passed in because the OnShowHTML rows depend on them. With 7 and 8,
// "mine.html|7" pairs with a call, while "theirs.html|8" and "nobodys.html|0" pair with none.
// ownCookie must therefore be neither 0 nor equal to otherCookie, or rows would contradict each
// other.
std::vector<SEventCase> EventRoutingCases(LONG ownCookie, LONG otherCookie)
{
    // In the dialog and call control rows any nonzero number, such as -1, 1 or 2, becomes true and
    // 0 becomes false. The voice mail rows keep their numbers unchanged.
    return {
        {"OnOptionsDialogVisible -1", "OnOptionsDialogVisible true"},
        {"OnOptionsDialogVisible 0", "OnOptionsDialogVisible false"},
        {"OnOptionsDialogVisible 1", "OnOptionsDialogVisible true"},
        {"OnServicesDialogVisible -1", "OnServicesDialogVisible true"},
        {"OnServicesDialogVisible 0", "OnServicesDialogVisible false"},
        {"OnServicesDialogVisible 2", "OnServicesDialogVisible true"},
        {"OnSessionStateChanged 2", "OnSessionStateChanged 2"},
        {"OnServiceStateChanged 5", "OnServiceStateChanged 5"},
        {"AddVCard 44|555|Ann", "OnAddVCard 44|555|Ann"},
        {"TelephonyAddCall c1|1|Ann|555|7", "OnTelephonyAddCall c1|1|Ann|555|7"},
        {"TelephonyUpdateCall c1|3|Bob|556", "OnTelephonyUpdateCall c1|3|Bob|556"},
        {"TelephonyRemoveCall c1", "OnTelephonyRemoveCall c1"},
        {"TelephonyCallControlInfo c1|-1|0|1", "OnTelephonyCallControlInfo c1|true|false|true"},
        {"TelephonyCallControlInfo c1|0|1|-1", "OnTelephonyCallControlInfo c1|false|true|true"},
        {"TelephonyClearSwitchboard", "OnTelephonyClearSwitchboard"},
        {"OnShowHTML mine.html|" + std::to_string(ownCookie), "OnShowHTML mine.html"},
        {"OnShowHTML theirs.html|" + std::to_string(otherCookie), ""},
        {"OnShowHTML nobodys.html|0", ""},
        {"OnServiceConfigChanged 12|1", "OnServiceConfigChanged 12|1"},
        {"OnTarvexConfigChanged 1|4", "OnTarvexConfigChanged 1|4"},
        {"OnRefreshSearchMRU [Ann,Bob]", "OnRefreshSearchMRU [Ann,Bob]"},
        {"OnRefreshDialMRU []", "OnRefreshDialMRU []"},
        {"OnRefreshDialMRU [555]", "OnRefreshDialMRU [555]"},
        {"OnLinesBoxSelectionChange c2", "OnLinesBoxSelectionChange c2"},
        {"UpdateVoiceMail -1|0", "OnTelephonyUpdateVoiceMail -1|0"},
        {"UpdateVoiceMail 0|-1", "OnTelephonyUpdateVoiceMail 0|-1"},
    };
}

} // namespace testing_clients
