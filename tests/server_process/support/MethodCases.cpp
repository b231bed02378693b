/*
 * Drives the IQXSP automation object through the same sequence of calls by two routes, the vtable
 * and IDispatch::Invoke, and holds the records and answers expected of either. Both routes use the
 * same order and equivalent arguments, so one pair of expected lists serves both. Answers are
 * reduced to UTF-8 text as they come, which lets strings, arrays and numbers sit in one list. The
 * order matters, since some calls depend on earlier ones: the lines box selection is set before it
 * is read, for instance. A call added or moved in one route needs the same change in the other and
 * in the expected lists.
 */
#include "tests/server_process/support/MethodCases.h"

#include "testing/qxsp_events/EventSink.h"

#include <algorithm>

namespace qxsp_test {
namespace {

// A failed call answers "failed" whatever its out parameter holds. Other success codes, such as
// S_FALSE, count as success and keep the text.
std::string Answer(HRESULT hr, const std::string &text) { return SUCCEEDED(hr) ? text : "failed"; }

// Takes over the string a call returned: the text is copied out before the BSTR is freed, and the
// caller's variable goes back to null so that it can serve the next call without a second free.
std::string Take(HRESULT hr, BSTR &text)
{
    const std::string answer = Answer(hr, BstrToUtf8(text));
    SysFreeString(text);
    text = nullptr;
    return answer;
}

// The same for a returned array, chosen by the type of the out variable.
std::string Take(HRESULT hr, SAFEARRAY *&array)
{
    // A plain VARIANT only borrows the array. It has no destructor, so the SafeArrayDestroy below
    // stays the one place that frees it.
    VARIANT value;
    value.vt = VT_EMPTY;
    VARTYPE element = VT_EMPTY;
    // The element type has to be combined with VT_ARRAY for the variant to be readable: an array
    // of BSTRs becomes VT_ARRAY | VT_BSTR. Without an array the variant stays VT_EMPTY.
    if (array && SUCCEEDED(SafeArrayGetVartype(array, &element))) {
        value.vt = VT_ARRAY | element;
        value.parray = array;
    }
    const std::string answer = Answer(hr, VariantText(value));
    // This frees the elements too, so the text must have been made before.
    SafeArrayDestroy(array);
    array = nullptr;
    return answer;
}

} // namespace

// Only calls that return something add an answer. The HRESULTs of the others are dropped here, and
// what those calls did is to be read from the controller's records.
std::vector<std::string> CallEveryMethodThroughTheVtable(IQXSP *object)
{
    std::vector<std::string> answers;
    BSTR text = nullptr;
    SAFEARRAY *array = nullptr;
    const auto in = [](const char *value) { return Utf8ToBstr(value); };
    // Keeps the BSTR alive just for the call, since in COM the caller owns its in parameters.
    // Calls with several strings nest it, so the outer strings outlive the inner ones:
    // XRefConsulted gets "call-1" and "call-2" while both are allocated.
    const auto with = [&](const char *value, auto call) {
        BSTR argument = in(value);
        call(argument);
        SysFreeString(argument);
    };
    object->Login();
    object->Logout();
    answers.push_back(Take(object->GetUserName(&text), text));
    object->RequestOptionDialog();
    object->RequestServicesDialog();
    object->RequestFullUpdate();
    object->RequestCallHistory(7);
    object->RequestGroupDirectory(8);
    object->RequestPersonalDirectory(9);
    object->RequestSpeedDials(10);
    with("Zoë", [&](BSTR b) { object->RequestSearch(b, 11); });
    // The service is an argument here but part of the name in the record: keSPMSCFA is expected as
    // "ToggleCFA".
    object->ToggleService(keSPMSCFA);
    object->ChangeTarvexProfile(3);
    with("5551234", [&](BSTR b) { object->DialNumber(b); });
    with("call-1", [&](BSTR b) { object->AnswerCall(b); });
    with("call-2", [&](BSTR b) { object->EndCall(b); });
    with("call-3", [&](BSTR b) { object->HoldCall(b); });
    with("call-4", [&](BSTR b) { object->UnholdCall(b); });
    with("call-1", [&](BSTR a) { with("call-2", [&](BSTR b) { object->XRefConsulted(a, b); }); });
    with("call-1", [&](BSTR a) { with("200", [&](BSTR b) { object->TransferBlind(a, b); }); });
    with("call-5", [&](BSTR b) { object->TransferToVoiceMail(b); });
    with("call-6", [&](BSTR b) { object->StartConference(b); });
    object->EndConference();
    ESPFeatureState state = keSPFSHidden;
    const HRESULT hr = object->GetFeatureAvailability(keSPFAOLHold, &state);
    // The state is compared as its number, which the expected answers give as "1".
    answers.push_back(Answer(hr, std::to_string(state)));
    answers.push_back(Take(object->GetSearchMRUList(&array), array));
    answers.push_back(Take(object->GetDialMRUList(&array), array));
    with("3", [&](BSTR b) { object->SpeedDial8(b); });
    // A null BSTR is COM's way to pass an empty string, so the record is expected as
    // "SpeedDial100|" with nothing after the bar.
    object->SpeedDial100(nullptr);
    LONG cookie = 0;
    // Taking the cookie is what attaches the object to the controller:
    // "SetToolbarController|attached" is expected at this point of the records.
    object->GetHTMLDisplayCookie(&cookie);
    answers.push_back(Take(object->GetCurrentCalls(&array), array));
    answers.push_back(Take(object->GetConferenceCallsIDs(&array), array));
    answers.push_back(Take(object->GetActiveCallHistory(2, &text), text));
    // The selection never reaches the provider, so this pair has no record. The answer "call-1"
    // shows that the object kept it.
    with("call-1", [&](BSTR b) { object->LinesBoxSetSel(b); });
    answers.push_back(Take(object->LinesBoxGetSel(&text), text));
    // The records expect a RequestCallHistory|7 right after the removal, with the requester given
    // to RequestCallHistory above. Changing that 7 changes both lines.
    with("m1,m2", [&](BSTR m) {
        with("r1", [&](BSTR r) { with("p1", [&](BSTR p) { object->RemovesCallLog(1, m, r, p); }); });
    });
    answers.push_back(Take(object->GetCallLogsLocalized(&text), text));
    answers.push_back(Take(object->GetAnywhereLocations(&array), array));
    with("100", [&](BSTR b) { object->ToggleAnywhereLocation(b); });
    answers.push_back(Take(object->GetLocalizedString(193, &text), text));
    return answers;
}

// Makes the vtable run's calls by number. An HRESULT matters only where the entry says that the
// method answers.
std::vector<std::string> CallEveryMethodByDispid(IDispatch *object)
{
    // The flag marks the results to compare. It is false for 31, the cookie, although that method
    // returns a value.
    struct SCall {
        DISPID dispid;
        std::vector<CComVariant> args; // in declaration order
        bool answers;
    };
    const CComVariant none;
    // The entries follow the vtable run's order. Dispid 20 gets the number 200 where the method
    // takes a string, and is still expected as "TransferBlind|call-1|200".
    const std::vector<SCall> calls = {
        {1, {}, false},
        {2, {}, false},
        {3, {}, true},
        {4, {}, false},
        {5, {}, false},
        {6, {}, false},
        {7, {CComVariant(7)}, false},
        {8, {CComVariant(8)}, false},
        {9, {CComVariant(9)}, false},
        {10, {CComVariant("10")}, false}, // converted to its declared type
        {11, {CComVariant("Zoë"), CComVariant(11)}, false},
        {12, {CComVariant(keSPMSCFA)}, false},
        {13, {CComVariant(3)}, false},
        {14, {CComVariant("5551234")}, false},
        {15, {CComVariant("call-1")}, false},
        {16, {CComVariant("call-2")}, false},
        {17, {CComVariant("call-3")}, false},
        {18, {CComVariant("call-4")}, false},
        {19, {CComVariant("call-1"), CComVariant("call-2")}, false},
        {20, {CComVariant("call-1"), CComVariant(200)}, false},
        {21, {CComVariant("call-5")}, false},
        {23, {CComVariant("call-6")}, false},
        {24, {}, false},
        {25, {CComVariant(keSPFAOLHold)}, true},
        {26, {}, true},
        {27, {}, true},
        {29, {CComVariant("3")}, false},
        {30, {CComVariant("")}, false},
        {31, {}, false},
        {36, {}, true},
        {37, {}, true},
        {38, {CComVariant(2)}, true},
        {39, {CComVariant("call-1")}, false},
        {40, {}, true},
        {41, {CComVariant(1), CComVariant("m1,m2"), CComVariant("r1"), CComVariant("p1")}, false},
        {42, {}, true},
        {43, {}, true},
        {44, {CComVariant("100")}, false},
        {45, {CComVariant(193)}, true},
    };
    std::vector<std::string> answers;
    for (const SCall &call : calls) {
        // Invoke expects the last argument first, so {"Zoë", 11} is passed as {11, "Zoë"}. The
        // copy also has to live until Invoke returns, as params only points into it.
        std::vector<CComVariant> args(call.args.rbegin(), call.args.rend());
        DISPPARAMS params;
        params.rgvarg = args.empty() ? nullptr : args.data();
        params.cArgs = static_cast<UINT>(args.size());
        CComVariant result;
        const HRESULT hr = object->Invoke(call.dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                          &params, &result, nullptr, nullptr);
        if (call.answers)
            answers.push_back(Answer(hr, VariantText(result)));
    }
    return answers;
}

// One line for each provider operation. GetFeatureAvailability, the two lines box methods and
// GetLocalizedString have none.
const std::vector<std::string> &ExpectedProviderRecords()
{
    static const std::vector<std::string> records = {
        "Login",
        "Logout",
        "GetUserName",
        "RequestOptionDialog",
        "RequestServicesDialog",
        "RequestFullUpdate",
        "RequestCallHistory|7",
        "RequestGroupDirectory|8",
        "RequestPersonalDirectory|9",
        "RequestSpeedDials|10",
        "RequestSearch|Zoë|11",
        "ToggleCFA",
        "ChangeTarvexProfile|3",
        "DialNumber|5551234",
        "AnswerCall|call-1",
        "EndCall|call-2",
        "HoldCall|call-3",
        "UnholdCall|call-4",
        "XRefConsulted|call-1|call-2",
        "TransferBlind|call-1|200",
        "TransferToVoiceMail|call-5",
        "StartConference|call-6",
        "EndConference",
        "GetSearchMRUList",
        "GetDialMRUList",
        "SpeedDial8|3",
        "SpeedDial100|",
        "SetToolbarController|attached",
        "GetCurrentCalls",
        "GetConferenceCallsIDs",
        "GetActiveCallHistory|2",
        "RemovesCallLog|true|m1,m2|r1|p1",
        "RequestCallHistory|7",
        "GetCallLogsLocalized",
        "GetAnywhereLocations",
        "ToggleAnywhereLocation|100",
    };
    return records;
}

// The values follow from the recording controller's initial data: no calls give "records 0", its
// two locations "records 2". Its second dialled number has 55 nines, of which 50 are expected
// back.
const std::vector<std::string> &ExpectedAnswers()
{
    static const std::vector<std::string> answers = {
        "Zoë Example",
        "1",
        "[smith,Zoë]",
        "[5551234," + std::string(50, '9') + "]",
        "records 0",
        "[c1,c2]",
        "active-2",
        "call-1",
        "Clear^Clear All^CalVora Vistrel - Enterprise^Sure?^Sure all?^Yes^No",
        "records 2",
        "failed", // no language library to load
    };
    return answers;
}

} // namespace qxsp_test
