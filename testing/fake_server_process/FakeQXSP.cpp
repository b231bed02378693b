/*
 * Plays the server object for tests, answering from a scripted state instead of from telephony.
 * The IQXSP methods pass through Answer, which records the call, may hold it, fires the events
 * scripted for it and returns the scripted result; methods with outputs then fill them from
 * m_state if that result is a success. Events leave through FireEvent, which sends nothing until a
 * client has taken a display cookie. The control methods near the end set the script, fire events,
 * let held calls go and read the counts; they are not recorded as calls.
 */
#include "testing/fake_server_process/FakeQXSP.h"

#include "testing/fake_server_process/FakeQXSPScript.h"
#include "testing/qxsp_events/EventSink.h"

#include "hosts/standin/StandInFiles.h"
#include "server_process/contract/RecordArray.h"

#include "testing/support/Deadline.h"

#include "platform/com/Apartment.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/CoApi.h"

#include <sstream>

#include <unistd.h>

namespace testing_fake_sp {
namespace {

// Copies by length, so a null character inside the text does not cut it short. The variant owns
// the copy and the caller keeps its own string.
CComVariant Arg(BSTR text)
{
    CComVariant value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text, SysStringLen(text));
    return value;
}

CComVariant Arg(LONG number) { return CComVariant(number); }

// VARIANT_BOOL is a short integer type, so a variant built straight from it would be a VT_I2; the
// type is set by hand to make it a VT_BOOL.
CComVariant Flag(VARIANT_BOOL flag)
{
    CComVariant value;
    value.vt = VT_BOOL;
    value.boolVal = flag;
    return value;
}

std::string Text(BSTR text) { return BstrToUtf8(text); }

// The same name each time, so the starts that NoteFakeStart records are the ones FakeStartCount
// reads.
standin::CStandInFiles Files() { return standin::CStandInFiles("fake_server_process"); }

// Does nothing when the caller passed no place for the text. Otherwise the caller gets a new BSTR
// to free.
void SetText(BSTR *output, const std::string &text)
{
    if (output)
        *output = Utf8ToBstr(text);
}

// Splits at line ends and drops empty lines.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Fills the caller's record array, or a new one, with one record per item.
template <class Record, class Item, class Fill>
HRESULT FillRecords(SAFEARRAY **array, REFGUID guid, const std::vector<Item> &items, Fill fill)
{
    // Checked first, as the array pointer itself is where the result goes.
    if (!array)
        return E_POINTER;
    HRESULT hr = PrepareRecordArray(array, guid, static_cast<ULONG>(items.size()));
    Record *records = nullptr;
    if (SUCCEEDED(hr))
        hr = SafeArrayAccessData(*array, reinterpret_cast<void **>(&records));
    if (FAILED(hr))
        return hr;
    // Relies on the array having items.size() elements. The strings that `fill` stores in a record
    // belong to the array from then on.
    for (const Item &item : items)
        fill(*records++, item);
    return SafeArrayUnaccessData(*array);
}

} // namespace

// The event is a manual-reset one and starts unset: once set, it lets every waiting call through,
// not just one.
CFakeQXSP::CFakeQXSP(LONG startCount)
    : m_events(AddConnectionPoint(DIID__IQXSPEvents)), m_apartment(CApartment::Current()),
      m_startCount(startCount), m_release(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

CFakeQXSP::~CFakeQXSP() { CloseHandle(m_release); }

// The recorded line is the method's name, a space, and the arguments parted by "|"; without
// arguments it is the name alone.
HRESULT CFakeQXSP::Answer(const char *method, const std::vector<CComVariant> &arguments)
{
    std::string line = method;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        line += (i == 0 ? " " : "|") + qxsp_test::VariantText(arguments[i]);
    // Recorded before the hold, so GetCalls already lists a call that still waits.
    m_calls.push_back(line);
    // Erasing takes the hold away as it is used: the next call of the method passes unless the
    // script asks again.
    if (m_state.held.erase(method))
        Hold();
    // Each scripted event comes once, before the next answer of its method.
    for (auto during = m_state.during.find(method); during != m_state.during.end();
         during = m_state.during.find(method)) {
        // Copied and erased before it is fired, because a client may call back into this object
        // while it handles the event. The map is searched anew each round for the same reason.
        const std::string event = during->second;
        m_state.during.erase(during);
        FireLine(event);
    }
    return m_state.Answer(method);
}

void CFakeQXSP::Hold()
{
    // The object stays alive while its call waits, whatever its clients release meanwhile.
    AddRef();
    ++m_held;
    DWORD index = 0;
    // In a single-threaded apartment this wait still lets incoming calls in, so ReleaseHeld can
    // reach the object meanwhile. The timeout ends a hold that nobody releases.
    CoWaitForMultipleHandles(0, 6 * testing_support::PromptMs(), 1, &m_release, &index);
    // The event stays set until the last held call has left, so one ReleaseHeld frees them all;
    // then it is made ready for the next hold.
    if (--m_held == 0)
        ResetEvent(m_release);
    Release();
}

bool CFakeQXSP::FireEvent(DISPID dispid, std::vector<CComVariant> args)
{
    // Clients that have taken no display cookie yet hear nothing, and the event is not counted as
    // fired.
    if (m_cookies == 0)
        return false;
    // Counts events, not deliveries: one event to three sinks adds 1.
    ++m_fired;
    m_events.FireDispatch(dispid, std::move(args));
    return true;
}

bool CFakeQXSP::FireLine(const std::string &line)
{
    DISPID dispid = 0;
    std::vector<CComVariant> args;
    std::string error;
    // False both for a line that cannot be read and for an event that was not sent.
    return qxsp_test::ParseEventLine(line, dispid, args, error) && FireEvent(dispid, std::move(args));
}

// --- IQXSP -----------------------------------------------------------------------------------

HRESULT CFakeQXSP::Login() { return Answer("Login"); }
HRESULT CFakeQXSP::Logout() { return Answer("Logout"); }

HRESULT CFakeQXSP::GetUserName(BSTR *pbstrUserName)
{
    const HRESULT hr = Answer("GetUserName");
    if (SUCCEEDED(hr))
        SetText(pbstrUserName, m_state.userName);
    return hr;
}

HRESULT CFakeQXSP::RequestOptionDialog() { return Answer("RequestOptionDialog"); }
HRESULT CFakeQXSP::RequestServicesDialog() { return Answer("RequestServicesDialog"); }

HRESULT CFakeQXSP::RequestFullUpdate()
{
    // When the script makes the call fail, no event goes out. Otherwise the scripted state is
    // replayed as a run of events, fired before the call returns.
    const HRESULT hr = Answer("RequestFullUpdate");
    if (FAILED(hr))
        return hr;
    const SFakeFullState &full = m_state.full;
    const auto visible = [](bool shown) { return Flag(shown ? VARIANT_TRUE : VARIANT_FALSE); };
    FireEvent(DISPID_OnSessionStateChanged, {Arg(full.session)});
    FireEvent(DISPID_OnServiceStateChanged, {Arg(full.services)});
    FireEvent(DISPID_OnOptionsDialogVisible, {visible(full.optionsVisible)});
    FireEvent(DISPID_OnServicesDialogVisible, {visible(full.servicesVisible)});
    // The position in the list is the service's number: serviceStates[3] goes out as the state of
    // service 3.
    for (LONG service = 0; service < static_cast<LONG>(full.serviceStates.size()); ++service)
        FireEvent(DISPID_OnServiceConfigChanged, {Arg(service), Arg(full.serviceStates[service])});
    FireEvent(DISPID_OnTarvexConfigChanged, {Arg(full.tarvexState), Arg(full.tarvexProfile)});
    // The call history's state is a field of its own in the script, so it is sent apart from the
    // loop above.
    FireEvent(DISPID_OnServiceConfigChanged, {Arg(LONG(keSPMSCallHistory)), Arg(full.callHistoryState)});
    FireEvent(DISPID_UpdateVoiceMail, {Flag(full.hasVoiceMail), Flag(full.voiceMailActive)});
    return hr;
}

// The cookie is only recorded. This request and those below produce no page by themselves; an
// event in reply comes from the script or from Fire.
HRESULT CFakeQXSP::RequestCallHistory(LONG lCookie) { return Answer("RequestCallHistory", {Arg(lCookie)}); }
HRESULT CFakeQXSP::RequestGroupDirectory(LONG lCookie) { return Answer("RequestGroupDirectory", {Arg(lCookie)}); }
HRESULT CFakeQXSP::RequestPersonalDirectory(LONG lCookie)
{
    return Answer("RequestPersonalDirectory", {Arg(lCookie)});
}
HRESULT CFakeQXSP::RequestSpeedDials(LONG lCookie) { return Answer("RequestSpeedDials", {Arg(lCookie)}); }
HRESULT CFakeQXSP::RequestSearch(BSTR bstrSearchText, LONG lCookie)
{
    return Answer("RequestSearch", {Arg(bstrSearchText), Arg(lCookie)});
}
// Leaves the scripted service states as they are, so a later full update still reports the old
// ones unless the script changes them.
HRESULT CFakeQXSP::ToggleService(ESPModifyServices eService) { return Answer("ToggleService", {Arg(LONG(eService))}); }
HRESULT CFakeQXSP::ChangeTarvexProfile(LONG iProfile) { return Answer("ChangeTarvexProfile", {Arg(iProfile)}); }
HRESULT CFakeQXSP::DialNumber(BSTR bstrNumber) { return Answer("DialNumber", {Arg(bstrNumber)}); }
HRESULT CFakeQXSP::AnswerCall(BSTR bstrCallID) { return Answer("AnswerCall", {Arg(bstrCallID)}); }
HRESULT CFakeQXSP::EndCall(BSTR bstrCallID) { return Answer("EndCall", {Arg(bstrCallID)}); }
HRESULT CFakeQXSP::HoldCall(BSTR bstrCallID) { return Answer("HoldCall", {Arg(bstrCallID)}); }
HRESULT CFakeQXSP::UnholdCall(BSTR bstrCallID) { return Answer("UnholdCall", {Arg(bstrCallID)}); }
HRESULT CFakeQXSP::XRefConsulted(BSTR bstrCallID1, BSTR bstrCallID2)
{
    return Answer("XRefConsulted", {Arg(bstrCallID1), Arg(bstrCallID2)});
}
HRESULT CFakeQXSP::TransferBlind(BSTR bstrCallID, BSTR bstrNumber)
{
    return Answer("TransferBlind", {Arg(bstrCallID), Arg(bstrNumber)});
}
HRESULT CFakeQXSP::TransferToVoiceMail(BSTR bstrCallID) { return Answer("TransferToVoiceMail", {Arg(bstrCallID)}); }
HRESULT CFakeQXSP::StartConference(BSTR bstrCallID) { return Answer("StartConference", {Arg(bstrCallID)}); }
HRESULT CFakeQXSP::EndConference() { return Answer("EndConference"); }

HRESULT CFakeQXSP::GetFeatureAvailability(ESPFeatureAvailability eFeature, ESPFeatureState *eFeatureState)
{
    const HRESULT hr = Answer("GetFeatureAvailability", {Arg(LONG(eFeature))});
    // The result counts as a success even if the caller gave no place for the state.
    if (SUCCEEDED(hr) && eFeatureState)
        *eFeatureState = static_cast<ESPFeatureState>(m_state.FeatureState(eFeature));
    return hr;
}

HRESULT CFakeQXSP::GetSearchMRUList(SAFEARRAY **psaSearchMRU)
{
    const HRESULT hr = Answer("GetSearchMRUList");
    // The script also sets the array's lower bound, so a client has to ask for the bounds rather
    // than start at 0.
    if (SUCCEEDED(hr) && psaSearchMRU)
        *psaSearchMRU = qxsp_test::TextArray(m_state.searchHistory, m_state.historyLowerBound);
    return hr;
}

HRESULT CFakeQXSP::GetDialMRUList(SAFEARRAY **psaDialMRUList)
{
    const HRESULT hr = Answer("GetDialMRUList");
    if (SUCCEEDED(hr) && psaDialMRUList)
        *psaDialMRUList = qxsp_test::TextArray(m_state.dialHistory, m_state.historyLowerBound);
    return hr;
}

HRESULT CFakeQXSP::SpeedDial8(BSTR bstrSP8Key) { return Answer("SpeedDial8", {Arg(bstrSP8Key)}); }
HRESULT CFakeQXSP::SpeedDial100(BSTR bstrSP100Key) { return Answer("SpeedDial100", {Arg(bstrSP100Key)}); }

HRESULT CFakeQXSP::GetHTMLDisplayCookie(LONG *lCookie)
{
    const HRESULT hr = Answer("GetHTMLDisplayCookie");
    // Cookies count up from 1. The first one given to any client also opens the way for events, as
    // FireEvent asks only whether m_cookies is 0.
    if (SUCCEEDED(hr) && lCookie)
        *lCookie = ++m_cookies;
    return hr;
}

HRESULT CFakeQXSP::GetCurrentCalls(SAFEARRAY **ppsaCalls)
{
    const HRESULT hr = Answer("GetCurrentCalls");
    if (FAILED(hr))
        return hr;
    // The script can have the calls come as location records, an array whose record type is not
    // the one a client expects here.
    if (m_state.callsAsLocations) {
        const HRESULT filled = FillRecords<AnywhereLocationItem>(
            ppsaCalls, GUID_AnywhereLocationItem, m_state.calls, [](AnywhereLocationItem &item, const SFakeCall &call) {
                item.bstrPhoneNo = Utf8ToBstr(call.id);
                item.bstrDescription = Utf8ToBstr(call.name);
                item.bEnableLine = 1;
            });
        // A failed fill replaces the scripted result. Otherwise that result goes back unchanged,
        // even when it is a success code other than S_OK.
        return FAILED(filled) ? filled : hr;
    }
    const HRESULT filled = FillRecords<SCallInfo>(ppsaCalls, GUID_SCallInfo, m_state.calls,
                                                  [](SCallInfo &info, const SFakeCall &call) {
                                                      info.bstrCallID = Utf8ToBstr(call.id);
                                                      info.eCallState = static_cast<ESPCallState>(call.state);
                                                      info.bstrName = Utf8ToBstr(call.name);
                                                      info.bstrPhoneNumber = Utf8ToBstr(call.number);
                                                      info.lPersonality = call.personality;
                                                      info.vbCanAnswer = call.canAnswer;
                                                      info.vbCanHold = call.canHold;
                                                      info.vbCanUnhold = call.canUnhold;
                                                  });
    return FAILED(filled) ? filled : hr;
}

HRESULT CFakeQXSP::GetConferenceCallsIDs(SAFEARRAY **psaConferenceCallIDs)
{
    const HRESULT hr = Answer("GetConferenceCallsIDs");
    if (FAILED(hr) || !psaConferenceCallIDs)
        return hr;
    const auto &ids = m_state.conference;
    // The script chooses the shape of the answer: the ids as texts, no array at all, or an array
    // of numbers.
    switch (m_state.conferenceArray) {
    case SFakeQXSPState::EArrayKind::Texts:
        *psaConferenceCallIDs = qxsp_test::TextArray(ids);
        break;
    case SFakeQXSPState::EArrayKind::None:
        *psaConferenceCallIDs = nullptr;
        break;
    case SFakeQXSPState::EArrayKind::Numbers:
        *psaConferenceCallIDs = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(ids.size()));
        // The first &i is the index and the second the value, so three ids give the numbers 0, 1
        // and 2.
        for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i)
            SafeArrayPutElement(*psaConferenceCallIDs, &i, &i);
        break;
    }
    return hr;
}

HRESULT CFakeQXSP::GetActiveCallHistory(LONG iPosition, BSTR *bstrCallID)
{
    const HRESULT hr = Answer("GetActiveCallHistory", {Arg(iPosition)});
    if (SUCCEEDED(hr)) {
        const auto found = m_state.activeCallHistory.find(iPosition);
        // A position that the script does not name gives an empty id, not a failure.
        SetText(bstrCallID, found == m_state.activeCallHistory.end() ? "" : found->second);
    }
    return hr;
}

HRESULT CFakeQXSP::LinesBoxSetSel(BSTR bstrCallID)
{
    const HRESULT hr = Answer("LinesBoxSetSel", {Arg(bstrCallID)});
    if (SUCCEEDED(hr)) {
        // Stored before the event goes out, so a client that asks for the selection while handling
        // it gets the new one.
        m_state.selection = Text(bstrCallID);
        FireEvent(DISPID_OnLinesBoxSelectionChange, {Arg(bstrCallID)});
    }
    return hr;
}

HRESULT CFakeQXSP::LinesBoxGetSel(BSTR *bstrCallID)
{
    const HRESULT hr = Answer("LinesBoxGetSel");
    if (SUCCEEDED(hr))
        SetText(bstrCallID, m_state.selection);
    return hr;
}

HRESULT CFakeQXSP::RemovesCallLog(LONG deleteAllLogs, BSTR missedCallIds, BSTR receivedCallId, BSTR placedCallId)
{
    return Answer("RemovesCallLog", {Arg(deleteAllLogs), Arg(missedCallIds), Arg(receivedCallId), Arg(placedCallId)});
}

HRESULT CFakeQXSP::GetCallLogsLocalized(BSTR *bstrCallLocalized)
{
    const HRESULT hr = Answer("GetCallLogsLocalized");
    // A fixed text, not part of the script: seven parts separated by "^", namely two labels, a
    // title, two questions and the two answers.
    if (SUCCEEDED(hr))
        SetText(bstrCallLocalized, "Clear^Clear All^QX Vistrel^This will clear selected call logs. Are you sure you "
                                   "want to continue?^This will clear all call logs. Are you sure you want to "
                                   "continue?^Yes^No");
    return hr;
}

HRESULT CFakeQXSP::GetAnywhereLocations(SAFEARRAY **ppsaLocations)
{
    const HRESULT hr = Answer("GetAnywhereLocations");
    if (FAILED(hr))
        return hr;
    const HRESULT filled =
        FillRecords<AnywhereLocationItem>(ppsaLocations, GUID_AnywhereLocationItem, m_state.locations,
                                          [](AnywhereLocationItem &item, const SFakeLocation &location) {
                                              item.bstrPhoneNo = Utf8ToBstr(location.phoneNumber);
                                              item.bstrDescription = Utf8ToBstr(location.description);
                                              item.bEnableLine = location.enabled;
                                          });
    // As with the calls, only a failed fill takes the place of the scripted result.
    return FAILED(filled) ? filled : hr;
}

HRESULT CFakeQXSP::ToggleAnywhereLocation(BSTR bstrPhoneNo)
{
    return Answer("ToggleAnywhereLocation", {Arg(bstrPhoneNo)});
}

HRESULT CFakeQXSP::GetLocalizedString(LONG resourceId, BSTR *retVal)
{
    HRESULT hr = Answer("GetLocalizedString", {Arg(resourceId)});
    // Looked up after Answer, so a script applied while the call was held already counts.
    const auto found = m_state.strings.find(resourceId);
    // An id the script does not name turns a success into E_FAIL, which also keeps the end
    // iterator from being read below.
    if (SUCCEEDED(hr) && found == m_state.strings.end())
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        SetText(retVal, found->second);
    return hr;
}

// --- IFakeQXSPControl ------------------------------------------------------------------------

HRESULT CFakeQXSP::Script(BSTR text, BSTR *refusal)
{
    std::string why;
    // A refused script returns S_FALSE with the reason in `refusal`. S_FALSE passes SUCCEEDED, so
    // the caller has to compare with S_OK or look at the text.
    const bool applied = ApplyScript(Text(text), m_state, why);
    SetText(refusal, why);
    return applied ? S_OK : S_FALSE;
}

HRESULT CFakeQXSP::Fire(BSTR lines)
{
    std::vector<std::pair<DISPID, std::vector<CComVariant>>> events;
    // Reads all the lines before it fires the first, so one bad line means that none goes out.
    for (const std::string &line : Lines(Text(lines))) {
        auto &event = events.emplace_back();
        std::string error;
        if (!qxsp_test::ParseEventLine(line, event.first, event.second, error))
            return E_INVALIDARG;
    }
    // Tells the caller that the lines were good but that no client could hear them yet.
    if (m_cookies == 0)
        return S_FALSE;
    for (auto &[dispid, args] : events)
        FireEvent(dispid, std::move(args));
    return S_OK;
}

HRESULT CFakeQXSP::FireRepeatedly(BSTR line, LONG times)
{
    DISPID dispid = 0;
    std::vector<CComVariant> args;
    std::string error;
    // The line is parsed here only to refuse a bad one at once; the firings come after this call
    // has returned and have no way to report it.
    if (!qxsp_test::ParseEventLine(Text(line), dispid, args, error))
        return E_INVALIDARG;
    FireLater(Text(line), times);
    return S_OK;
}

// Posts one firing at a time, and each posts the next: 3 times runs with 3, 2 and 1 and stops at
// 0. In between, the apartment can serve other calls.
void CFakeQXSP::FireLater(std::string line, LONG times)
{
    if (times <= 0 || !m_apartment)
        return;
    // The object stays alive until the last firing has run.
    AddRef();
    const bool posted = m_apartment->Post({[this, line, times] {
                                               FireLine(line);
                                               // Takes the next task's reference before this one's
                                               // is released, so the object is not destroyed
                                               // between two firings.
                                               FireLater(line, times - 1);
                                               Release();
                                           },
                                           [this] { Release(); }});
    // No task will run to give the reference back.
    if (!posted)
        Release();
}

HRESULT CFakeQXSP::GetFired(LONG *count)
{
    if (!count)
        return E_POINTER;
    *count = m_fired;
    return S_OK;
}

HRESULT CFakeQXSP::GetCalls(BSTR *lines)
{
    if (!lines)
        return E_POINTER;
    // One call to a line, oldest first, with a line end after the last as well.
    std::string text;
    for (const std::string &call : m_calls)
        text += call + "\n";
    *lines = Utf8ToBstr(text);
    return S_OK;
}

HRESULT CFakeQXSP::ClearCalls()
{
    m_calls.clear();
    return S_OK;
}

HRESULT CFakeQXSP::GetSinkCount(LONG *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    // A slot may be empty, so the sinks are counted one by one rather than taken from the number
    // of slots.
    for (std::size_t i = 0; i < m_events.SlotCount(); ++i)
        if (m_events.SinkAt(i))
            ++*count;
    return S_OK;
}

HRESULT CFakeQXSP::GetProcessId(LONG *pid)
{
    // Reports the process the object runs in, which lets a caller in another process tell one
    // start of the server from the next.
    if (!pid)
        return E_POINTER;
    *pid = static_cast<LONG>(getpid());
    return S_OK;
}

HRESULT CFakeQXSP::GetStartCount(LONG *count)
{
    // The count taken when this object was made; later starts do not change it.
    if (!count)
        return E_POINTER;
    *count = m_startCount;
    return S_OK;
}

HRESULT CFakeQXSP::GetHeld(LONG *count)
{
    // Lets a test see that its call has reached the hold before it calls ReleaseHeld.
    if (!count)
        return E_POINTER;
    *count = m_held;
    return S_OK;
}

HRESULT CFakeQXSP::ReleaseHeld()
{
    // With nothing held the event must stay unset: it is reset only when a held call leaves, so
    // setting it now would let the next hold through at once.
    if (m_held == 0)
        return S_FALSE;
    SetEvent(m_release);
    return S_OK;
}

HRESULT CreateFakeQXSP(REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    CFakeQXSP *fake = new CFakeQXSP(FakeStartCount());
    const HRESULT hr = fake->QueryInterface(riid, object);
    // Gives up the reference from `new`. After a successful query the caller's is the one left;
    // after a failed one the object is deleted here.
    fake->Release();
    return hr;
}

// Counts the recorded starts, so a start is included only if NoteFakeStart ran before this.
LONG FakeStartCount()
{
    LONG starts = 0;
    // rfind with position 0 looks only at the beginning, so this tests for the prefix.
    for (const std::string &line : Files().Records())
        if (line.rfind("start ", 0) == 0)
            ++starts;
    return starts;
}

void NoteFakeStart() { Files().Record("start " + std::to_string(getpid())); }

} // namespace testing_fake_sp
