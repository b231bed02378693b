// The contract with the clients: vtable order, dispatch ids, names, enumeration values, record
// layout, the registrar scripts and the proxy class of IQXSP.

#include "server_process/contract/QX_Vst_Ent_SPLib.h"
#include "server_process/contract/RecordArray.h"

#include "platform/com/Proxy.h"
#include "platform/com/Registrar.h"
#include "platform/registry/Registry.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The vtable slot of a virtual member function (Itanium ABI: the pointer holds 1 + the byte
// offset of the slot).
template <class F> std::size_t SlotOf(F member)
{
    // In this ABI a member function pointer is two words, the function part and an adjustment of
    // "this". With any other size the copy below would not fit.
    static_assert(sizeof(F) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    // With 8-byte slots, a first word of 57 means byte offset 56 and so slot 7. This holds for
    // virtual functions only; for others the word is a plain address.
    return (words[0] - 1) / sizeof(void *);
}

struct SMethodCase {
    const char *name;
    DISPID dispid;
    // Counted from the start of the vtable, inherited slots included, and independent of the
    // dispatch id: StartConference has id 23 but slot 28.
    std::size_t slot;
};

// The seven slots of IUnknown and IDispatch come first.
const std::vector<SMethodCase> kMethods = {
    {"Login", 1, SlotOf(&IQXSP::Login)},
    {"Logout", 2, SlotOf(&IQXSP::Logout)},
    {"GetUserName", 3, SlotOf(&IQXSP::GetUserName)},
    {"RequestOptionDialog", 4, SlotOf(&IQXSP::RequestOptionDialog)},
    {"RequestServicesDialog", 5, SlotOf(&IQXSP::RequestServicesDialog)},
    {"RequestFullUpdate", 6, SlotOf(&IQXSP::RequestFullUpdate)},
    {"RequestCallHistory", 7, SlotOf(&IQXSP::RequestCallHistory)},
    {"RequestGroupDirectory", 8, SlotOf(&IQXSP::RequestGroupDirectory)},
    {"RequestPersonalDirectory", 9, SlotOf(&IQXSP::RequestPersonalDirectory)},
    {"RequestSpeedDials", 10, SlotOf(&IQXSP::RequestSpeedDials)},
    {"RequestSearch", 11, SlotOf(&IQXSP::RequestSearch)},
    {"ToggleService", 12, SlotOf(&IQXSP::ToggleService)},
    {"ChangeTarvexProfile", 13, SlotOf(&IQXSP::ChangeTarvexProfile)},
    {"DialNumber", 14, SlotOf(&IQXSP::DialNumber)},
    {"AnswerCall", 15, SlotOf(&IQXSP::AnswerCall)},
    {"EndCall", 16, SlotOf(&IQXSP::EndCall)},
    {"HoldCall", 17, SlotOf(&IQXSP::HoldCall)},
    {"UnholdCall", 18, SlotOf(&IQXSP::UnholdCall)},
    {"XRefConsulted", 19, SlotOf(&IQXSP::XRefConsulted)},
    {"TransferBlind", 20, SlotOf(&IQXSP::TransferBlind)},
    {"TransferToVoiceMail", 21, SlotOf(&IQXSP::TransferToVoiceMail)},
    {"StartConference", 23, SlotOf(&IQXSP::StartConference)},
    {"EndConference", 24, SlotOf(&IQXSP::EndConference)},
    {"GetFeatureAvailability", 25, SlotOf(&IQXSP::GetFeatureAvailability)},
    {"GetSearchMRUList", 26, SlotOf(&IQXSP::GetSearchMRUList)},
    {"GetDialMRUList", 27, SlotOf(&IQXSP::GetDialMRUList)},
    {"SpeedDial8", 29, SlotOf(&IQXSP::SpeedDial8)},
    {"SpeedDial100", 30, SlotOf(&IQXSP::SpeedDial100)},
    {"GetHTMLDisplayCookie", 31, SlotOf(&IQXSP::GetHTMLDisplayCookie)},
    {"GetCurrentCalls", 36, SlotOf(&IQXSP::GetCurrentCalls)},
    {"GetConferenceCallsIDs", 37, SlotOf(&IQXSP::GetConferenceCallsIDs)},
    {"GetActiveCallHistory", 38, SlotOf(&IQXSP::GetActiveCallHistory)},
    {"LinesBoxSetSel", 39, SlotOf(&IQXSP::LinesBoxSetSel)},
    {"LinesBoxGetSel", 40, SlotOf(&IQXSP::LinesBoxGetSel)},
    {"RemovesCallLog", 41, SlotOf(&IQXSP::RemovesCallLog)},
    {"GetCallLogsLocalized", 42, SlotOf(&IQXSP::GetCallLogsLocalized)},
    {"GetAnywhereLocations", 43, SlotOf(&IQXSP::GetAnywhereLocations)},
    {"ToggleAnywhereLocation", 44, SlotOf(&IQXSP::ToggleAnywhereLocation)},
    {"GetLocalizedString", 45, SlotOf(&IQXSP::GetLocalizedString)},
};

DISPID IdOfName(const SInterfaceTable &table, const std::string &name)
{
    // Widens byte by byte, which is correct for plain ASCII names only.
    std::u16string wide(name.begin(), name.end());
    LPOLESTR names[] = {wide.data()};
    DISPID dispid = 0;
    // A failed lookup becomes DISPID_UNKNOWN, so a test can compare found and unknown names in the
    // same way.
    return SUCCEEDED(GetIDsOfNamesFromTable(table, names, 1, &dispid)) ? dispid : DISPID_UNKNOWN;
}

TEST(QXSPContract, MethodsFollowTheDeclaredVtableOrderWithTheirDispatchIdsAndNames)
{
    const SInterfaceTable &table = IQXSP::Table();
    // Has to stop the test on a difference, because the loop uses the same index in both lists.
    ASSERT_EQ(table.methods.size(), kMethods.size());
    EXPECT_EQ(table.iid, GuidFromString("{02D01B0A-706B-49F3-A6A1-A0BC3E53F429}").value());
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        const SMethodCase &method = kMethods[i];
        SCOPED_TRACE(method.name);
        // Clients compiled against the interface call by slot number. Login must be slot 7, and a
        // method moved or inserted in the declaration shifts the ones after it and fails here.
        EXPECT_EQ(method.slot, 7 + i);
        EXPECT_STREQ(table.methods[i].name, method.name);
        EXPECT_EQ(table.methods[i].dispid, method.dispid);
        std::string lower(method.name);
        // Names are looked up without regard to case, so the lower-case form must give the same
        // id. The cast is needed because tolower is undefined for negative char values.
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(IdOfName(table, lower), method.dispid);
    }
    // "Dial" is only the beginning of DialNumber, and a partial name must not match.
    EXPECT_EQ(IdOfName(table, "Dial"), DISPID_UNKNOWN);
    // These six are the gaps in the numbering: the ids run to 45, but there are 39 methods. Giving
    // one of them to a method would fail here.
    for (DISPID unused : {22, 28, 32, 33, 34, 35})
        EXPECT_EQ(table.Find(unused, DISPATCH_METHOD), nullptr);
}

TEST(QXSPContract, ParameterTypesAndResultsOfTheMethods)
{
    struct SCase {
        DISPID dispid;
        std::vector<VARTYPE> params;
        // VT_EMPTY marks a method that hands nothing back. A result is listed here and not among
        // the parameters.
        VARTYPE retval;
    };
    // Enumerations travel as VT_I4, as with the service of ToggleService (12). For the lists of
    // ids 26 and 36 only the array type is given.
    const std::vector<SCase> cases = {
        {3, {}, VT_BSTR},        {11, {VT_BSTR, VT_I4}, VT_EMPTY},
        {12, {VT_I4}, VT_EMPTY}, {25, {VT_I4}, VT_I4},
        {26, {}, VT_ARRAY},      {36, {}, VT_ARRAY},
        {38, {VT_I4}, VT_BSTR},  {41, {VT_I4, VT_BSTR, VT_BSTR, VT_BSTR}, VT_EMPTY},
        {45, {VT_I4}, VT_BSTR},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.dispid);
        const SMethodEntry *method = IQXSP::Table().Find(c.dispid, DISPATCH_METHOD);
        // Ends the test before a null entry could be dereferenced.
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->params, c.params);
        EXPECT_EQ(method->retval, c.retval);
    }
}

TEST(QXSPContract, EventsHaveTheirDispatchIdsAndArguments)
{
    struct SCase {
        const char *name;
        DISPID dispid;
        std::size_t arguments;
    };
    // The order is that of the table and the ids are fixed one by one: 11 is left out, so
    // OnShowHTML stands at index 10 with id 12.
    const std::vector<SCase> events = {
        {"OnOptionsDialogVisible", 1, 1},
        {"OnServicesDialogVisible", 2, 1},
        {"OnSessionStateChanged", 3, 1},
        {"OnServiceStateChanged", 4, 1},
        {"AddVCard", 5, 3},
        {"TelephonyAddCall", 6, 5},
        {"TelephonyUpdateCall", 7, 4},
        {"TelephonyRemoveCall", 8, 1},
        {"TelephonyCallControlInfo", 9, 4},
        {"TelephonyClearSwitchboard", 10, 0},
        {"OnShowHTML", 12, 2},
        {"OnServiceConfigChanged", 13, 2},
        {"OnTarvexConfigChanged", 14, 2},
        {"OnRefreshSearchMRU", 15, 1},
        {"OnRefreshDialMRU", 16, 1},
        {"OnLinesBoxSelectionChange", 17, 1},
        {"UpdateVoiceMail", 18, 2},
    };
    const SInterfaceTable &table = QXSPEventsTable();
    EXPECT_TRUE(table.dispatchOnly);
    EXPECT_EQ(table.iid, GuidFromString("FEA69014-2AFD-43FA-9D4B-FBBF20FB4899").value());
    ASSERT_EQ(table.methods.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].name);
        EXPECT_STREQ(table.methods[i].name, events[i].name);
        EXPECT_EQ(table.methods[i].dispid, events[i].dispid);
        // Only the number of arguments is compared here, not their types.
        EXPECT_EQ(table.methods[i].params.size(), events[i].arguments);
        EXPECT_EQ(IdOfName(table, events[i].name), events[i].dispid);
    }
}

TEST(QXSPContract, EnumerationValues)
{
    struct SCase {
        LONG value;
        LONG expected;
    };
    // These are samples from each enumeration, largely from its ends and from the borders between
    // groups. A value inserted in the middle moves those that count on from it, so a later sample
    // shows the shift.
    const std::vector<SCase> cases = {
        {SP_NOT_LOGGED_IN, 0},
        {SP_LOG_IN_ERROR, 5},
        {keSPCSIdle, 0},
        {keSPCSRemoteHeld, 4},
        {keSPCSLocalAlerting, 8},
        {keSPMSCFA, 0},
        {keSPMSCLIBD, 4},
        {keSPMSCallHistory, 7},
        {keSPMSAnywhere, 12},
        {keSPMSTarvex, 13},
        {keSPMSVoiceMailGreetingOnly, 14},
        {keSPFSHidden, 0},
        {keSPFSDisabled, 2},
        {keSPSSActive, 1},
        {keSPSSNonactive, 2},
        {keSPFAServicesAnonymousCallRejection, 8},
        {keSPFAIEPortalLogin, 24},
        {keSPFAIECallLines, 48},
        {keSPFAOLPortalLogin, 49},
        {keSPFAOLCallLines, 71},
        {keSPFASearchGroupDirectory, 72},
        {keSPFACalVoraAnywhere, 76},
        {keSPFAServicesVMGreetingOnly, 79},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].value, cases[i].expected) << "case " << i;
    // Four bytes match the VT_I4 in which GetFeatureAvailability takes this type.
    EXPECT_EQ(sizeof(ESPFeatureAvailability), 4u);
}

TEST(QXSPContract, RecordsHaveTheLayoutOfThe64BitBuild)
{
    struct SCase {
        const SRecordDescription &record;
        std::size_t size;
        std::vector<std::pair<std::string, std::size_t>> fields;
    };
    // The offsets follow from 8-byte alignment of the pointers. In the first record the 4-byte
    // state at 8 is padded up to 16, the 4-byte personality at 32 is followed by three 2-byte
    // flags, and the end at 42 is rounded up to 48. In the second the last field starts at 16 and
    // the size is rounded up to 24.
    const std::vector<SCase> cases = {
        {SCallInfoDescription(),
         48,
         {{"bstrCallID", 0},
          {"eCallState", 8},
          {"bstrName", 16},
          {"bstrPhoneNumber", 24},
          {"lPersonality", 32},
          {"vbCanAnswer", 36},
          {"vbCanHold", 38},
          {"vbCanUnhold", 40}}},
        {AnywhereLocationItemDescription(),
         24,
         {{"bstrPhoneNo", 0}, {"bstrDescription", 8}, {"bEnableLine", 16}}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.record.name);
        EXPECT_EQ(c.record.size, c.size);
        // Stops before the loop indexes the record's fields by the expected count.
        ASSERT_EQ(c.record.fields.size(), c.fields.size());
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(c.record.fields[i].name, c.fields[i].first);
            EXPECT_EQ(c.record.fields[i].offset, c.fields[i].second);
        }
    }
    EXPECT_EQ(SCallInfoDescription().guid, GuidFromString("ED11B22C-3DA8-4E00-9E3A-2D96EAE8A012").value());
    EXPECT_EQ(AnywhereLocationItemDescription().guid,
              GuidFromString("0E1F8909-7DEC-45DD-B70C-1D3A7DA8E2E6").value());
}

TEST(QXSPContract, TheRegisteredLibraryGivesTheRecordInformation)
{
    RegisterQXSPTypes();
    RegisterQXSPTypes(); // a second registration changes nothing
    CComPtr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(LIBID_QX_Vst_Ent_SPLib, 1, 0, LOCALE_USER_DEFAULT, &library), S_OK);
    EXPECT_STREQ(library->Library().helpString, "QX_Vst_Ent_SP 1.0 Type Library");
    // Both records must be reachable through the ids and version of the library alone, and the
    // information returned must name the record that was asked for.
    for (const GUID &record : {GUID_SCallInfo, GUID_AnywhereLocationItem}) {
        CComPtr<IRecordInfo> info;
        ASSERT_EQ(GetRecordInfoFromGuids(LIBID_QX_Vst_Ent_SPLib, 1, 0, LOCALE_USER_DEFAULT, record, &info),
                  S_OK);
        GUID guid;
        info->GetGuid(&guid);
        EXPECT_EQ(guid, record);
    }
}

TEST(QXSPContract, APassedRecordArrayIsResizedAndAWrongOneRefused)
{
    RegisterQXSPTypes();
    SAFEARRAY *calls = nullptr;
    // A null pointer asks for a new array; the later calls hand in an existing one.
    ASSERT_EQ(PrepareRecordArray(&calls, GUID_SCallInfo, 3), S_OK);
    // Kept so that the test can see that the resize from 3 elements to 1 works on the caller's own
    // array and does not swap it for another.
    SAFEARRAY *const passed = calls;
    ASSERT_EQ(PrepareRecordArray(&calls, GUID_SCallInfo, 1), S_OK);
    EXPECT_EQ(calls, passed);
    EXPECT_EQ(calls->rgsabound[0].cElements, 1u);
    // The array holds SCallInfo records, so asking for the other record type must fail, although
    // both are record arrays.
    EXPECT_EQ(PrepareRecordArray(&calls, GUID_AnywhereLocationItem, 1), E_INVALIDARG);
    // An array that holds no records at all must be turned down as well.
    SAFEARRAY *strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
    EXPECT_EQ(PrepareRecordArray(&strings, GUID_SCallInfo, 1), E_INVALIDARG);
    // A refusal does not take over the array, so the test still frees both.
    SafeArrayDestroy(strings);
    SafeArrayDestroy(calls);
}

// A channel that records what the proxy sends and answers out values.
class CRecordingChannel final : public IRpcChannel {
public:
    // One call as it reaches the channel, with the arguments as text in the order of their
    // declaration.
    struct SCall {
        DISPID dispid;
        std::vector<std::string> arguments;
    };
    HRESULT Invoke(REFIID iid, DISPID dispid, WORD, DISPPARAMS *params, VARIANT *result, UINT *) override
    {
        EXPECT_EQ(iid, IID_IQXSP);
        SCall call{dispid, {}};
        // DISPPARAMS holds the arguments in reverse, so counting down restores the declared order:
        // for (a, b), rgvarg[1] is a. The test before the decrement lets the unsigned index stop
        // at zero, and without params the loop does not run.
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
            CComVariant text;
            VariantChangeType(&text, &params->rgvarg[i], 0, VT_BSTR);
            // Numbers are compared as text, so 7 is recorded as "7". A value that cannot be
            // converted becomes "?" and so still counts as an argument.
            call.arguments.push_back(text.vt == VT_BSTR ? BstrToUtf8(text.bstrVal) : "?");
        }
        calls.push_back(call);
        // Id 36 is GetCurrentCalls, the one method that is answered with real records.
        if (result && dispid == 36) {
            result->vt = VT_ARRAY | VT_RECORD;
            // Must be null before the call, since PrepareRecordArray would take any other value
            // for an existing array.
            result->parray = nullptr;
            PrepareRecordArray(&result->parray, GUID_SCallInfo, 2);
            SCallInfo *infos = nullptr;
            SafeArrayAccessData(result->parray, reinterpret_cast<void **>(&infos));
            // Only the second record gets an id, so a test that reads index 1 also shows that the
            // elements kept their places. The string belongs to the array from here on.
            infos[1].bstrCallID = Utf8ToBstr("call-2");
            SafeArrayUnaccessData(result->parray);
        } else if (result) {
            // Every other method that wants a result gets this text, even one that expects a
            // number or an array; the tests do not check what those calls return.
            result->vt = VT_BSTR;
            result->bstrVal = Utf8ToBstr("answer");
        }
        return S_OK;
    }
    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }

    std::vector<SCall> calls;
};

TEST(QXSPContract, TheProxyClassSendsEveryMethodByItsDispatchId)
{
    RegisterQXSPTypes();
    // Shared, so the test can read the recorded calls while the proxy uses the same channel.
    auto channel = std::make_shared<CRecordingChannel>();
    CComPtr<IQXSP> proxy;
    ASSERT_EQ(CreateProxy(channel, IID_IQXSP, reinterpret_cast<void **>(&proxy)), S_OK);
    BSTR a = Utf8ToBstr("a"), b = Utf8ToBstr("b");
    BSTR text = nullptr;
    SAFEARRAY *array = nullptr;
    LONG number = 0;
    ESPFeatureState state{};
    // The calls below must follow the order of kMethods, because the recorded ids are compared
    // with it by position. A new method needs its call at the matching place.
    proxy->Login();
    proxy->Logout();
    proxy->GetUserName(&text);
    EXPECT_EQ(BstrToUtf8(text), "answer");
    // The returned string belongs to the caller. It is freed here and after each later use, since
    // the same variable is passed again.
    SysFreeString(text);
    proxy->RequestOptionDialog();
    proxy->RequestServicesDialog();
    proxy->RequestFullUpdate();
    proxy->RequestCallHistory(7);
    proxy->RequestGroupDirectory(8);
    proxy->RequestPersonalDirectory(9);
    proxy->RequestSpeedDials(10);
    proxy->RequestSearch(a, 11);
    proxy->ToggleService(keSPMSDND);
    proxy->ChangeTarvexProfile(3);
    proxy->DialNumber(a);
    proxy->AnswerCall(a);
    proxy->EndCall(a);
    proxy->HoldCall(a);
    proxy->UnholdCall(a);
    proxy->XRefConsulted(a, b);
    proxy->TransferBlind(a, b);
    proxy->TransferToVoiceMail(a);
    proxy->StartConference(a);
    proxy->EndConference();
    proxy->GetFeatureAvailability(keSPFAOLHold, &state);
    proxy->GetSearchMRUList(&array);
    proxy->GetDialMRUList(&array);
    proxy->SpeedDial8(a);
    proxy->SpeedDial100(b);
    proxy->GetHTMLDisplayCookie(&number);
    proxy->GetCurrentCalls(&array);
    // This call filled the array with records. It is destroyed and set to null before the next
    // call, which would otherwise be handed a pointer to freed memory.
    SafeArrayDestroy(array);
    array = nullptr;
    proxy->GetConferenceCallsIDs(&array);
    proxy->GetActiveCallHistory(2, &text);
    SysFreeString(text);
    proxy->LinesBoxSetSel(a);
    proxy->LinesBoxGetSel(&text);
    SysFreeString(text);
    // The null string must arrive as an empty one, since COM treats a null BSTR as empty text; see
    // the last argument expected at index 34.
    proxy->RemovesCallLog(1, a, b, nullptr);
    proxy->GetCallLogsLocalized(&text);
    SysFreeString(text);
    proxy->GetAnywhereLocations(&array);
    proxy->ToggleAnywhereLocation(b);
    proxy->GetLocalizedString(193, &text);
    SysFreeString(text);
    // Input strings stay with the caller, so they are freed once, after the last call that uses
    // them.
    SysFreeString(a);
    SysFreeString(b);

    // Checked first, because the loops below index the recorded calls by position.
    ASSERT_EQ(channel->calls.size(), kMethods.size());
    for (std::size_t i = 0; i < kMethods.size(); ++i)
        EXPECT_EQ(channel->calls[i].dispid, kMethods[i].dispid) << kMethods[i].name;
    // The first number is a position in kMethods, not a dispatch id: 23 is GetFeatureAvailability,
    // whose id is 25, and "66" is the number of the enumerator passed. Output parameters are not
    // sent, so index 31 has only the "2" and not the string pointer.
    const std::vector<std::pair<std::size_t, std::vector<std::string>>> arguments = {
        {6, {"7"}},    {10, {"a", "11"}}, {11, {"3"}},
        {12, {"3"}},   {18, {"a", "b"}},  {19, {"a", "b"}},
        {23, {"66"}},  {31, {"2"}},       {34, {"1", "a", "b", ""}},
        {38, {"193"}},
    };
    for (const auto &[index, expected] : arguments)
        EXPECT_EQ(channel->calls[index].arguments, expected) << kMethods[index].name;
}

TEST(QXSPContract, TheProxyFillsACallersRecordArrayInPlace)
{
    RegisterQXSPTypes();
    auto channel = std::make_shared<CRecordingChannel>();
    CComPtr<IQXSP> proxy;
    ASSERT_EQ(CreateProxy(channel, IID_IQXSP, reinterpret_cast<void **>(&proxy)), S_OK);
    SAFEARRAY *calls = nullptr;
    // Deliberately larger than the answer: the channel returns two records, so the five elements
    // have to shrink to two.
    ASSERT_EQ(PrepareRecordArray(&calls, GUID_SCallInfo, 5), S_OK);
    SAFEARRAY *const passed = calls;
    ASSERT_EQ(proxy->GetCurrentCalls(&calls), S_OK);
    // The caller's pointer must stay the same; only the content and the bound of its array change.
    EXPECT_EQ(calls, passed);
    ASSERT_EQ(calls->rgsabound[0].cElements, 2u);
    SCallInfo second{};
    // The array counts from 0, so this is the second record, the one that the channel gave an id.
    LONG index = 1;
    ASSERT_EQ(SafeArrayGetElement(calls, &index, &second), S_OK);
    EXPECT_EQ(BstrToUtf8(second.bstrCallID), "call-2");
    // SafeArrayGetElement copies the record together with its strings, so this copy is freed apart
    // from the array.
    SysFreeString(second.bstrCallID);
    SafeArrayDestroy(calls);
}

std::string ReadValue(const std::string &path, const char *name = nullptr)
{
    HKEY key = nullptr;
    // A key that cannot be opened and a value that cannot be read give different texts, so a test
    // can tell a key without a value from no key. A null name reads the default value.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    // Zero-filled, so a shorter value is always terminated. A value that does not fit in 512 bytes
    // makes the query fail and shows as "<no value>".
    char buffer[512] = {};
    DWORD size = sizeof buffer, type = 0;
    const LSTATUS status =
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    // Closed before the result is looked at, so the handle is released whether or not the query
    // succeeded.
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(buffer) : "<no value>";
}

class QXSPRegistrationTest : public testing_support::StateRootTest {};

TEST_F(QXSPRegistrationTest, ScriptsWriteTheClassProgIdsAndAppIdAndRemoveThemAgain)
{
    const std::string clsid = "CLSID\\{1B9C89A2-545D-4C08-86B9-07065EB25A2F}";
    const std::string appid = "{9C1D9C27-ED11-474C-A026-ABEE9B88952B}";
    auto replacements = QXSPRegistrarReplacements();
    // A fixed path takes the place of the module, so the LocalServer32 value can be compared
    // exactly.
    replacements["MODULE"] = "/opt/qx/bin/QX_Vistrel_Enterprise_SP";
    // A number without a script must give null rather than some other script.
    EXPECT_EQ(QXSPRegistrarScript(104), nullptr);
    for (UINT script : {IDR_QX_VST_ENT_SP, IDR_QXSPPROXY})
        ASSERT_EQ(RegistrarRun(QXSPRegistrarScript(script), replacements, true), S_OK);

    // Each entry is a path, a value name (null for the default value) and the expected text.
    // Programmable is a bare key: "<no value>" means that it exists, while "<missing>" would mean
    // that it was not written.
    const std::vector<std::tuple<std::string, const char *, std::string>> written = {
        {"AppID\\" + appid, nullptr, "QX_Vst_Ent_SP"},
        {"AppID\\QX_Vst_Ent_SP.EXE", "AppID", appid},
        {"CalVora.QXSPProxy.1", nullptr, "QXSPProxy Class"},
        {"CalVora.QXSPProxy.1\\CLSID", nullptr, "{1B9C89A2-545D-4C08-86B9-07065EB25A2F}"},
        {"CalVora.QXSPProxy", nullptr, "QXSPProxy Class"},
        {"CalVora.QXSPProxy\\CLSID", nullptr, "{1B9C89A2-545D-4C08-86B9-07065EB25A2F}"},
        {"CalVora.QXSPProxy\\CurVer", nullptr, "CalVora.QXSPProxy.1"},
        {clsid, nullptr, "QXSPProxy Class"},
        {clsid, "AppID", appid},
        {clsid + "\\ProgID", nullptr, "CalVora.QXSPProxy.1"},
        {clsid + "\\VersionIndependentProgID", nullptr, "CalVora.QXSPProxy"},
        {clsid + "\\Programmable", nullptr, "<no value>"},
        {clsid + "\\LocalServer32", nullptr, "/opt/qx/bin/QX_Vistrel_Enterprise_SP"},
        {clsid + "\\TypeLib", nullptr, "{50C3D43C-56A8-4499-AA87-A2BF4AF90D6E}"},
    };
    for (const auto &[path, name, value] : written)
        EXPECT_EQ(ReadValue(path, name), value) << path;

    // The same scripts with the last argument false undo the registration.
    for (UINT script : {IDR_QX_VST_ENT_SP, IDR_QXSPPROXY})
        ASSERT_EQ(RegistrarRun(QXSPRegistrarScript(script), replacements, false), S_OK);
    // The keys themselves have to be gone, not just their values, which is why the bare
    // Programmable key is expected to read "<missing>" now.
    for (const auto &[path, name, value] : written)
        EXPECT_EQ(ReadValue(path, name), "<missing>") << path;
    // The parent keys are shared with other classes, so removing this one must leave them in
    // place.
    EXPECT_NE(ReadValue("AppID"), "<missing>");
    EXPECT_NE(ReadValue("CLSID"), "<missing>");
}

} // namespace
