// CQXTBProxyFireFox, its second half: the server's events re-issued to the extension's windows as
// named events ("QX_Vst_Ent_Toolbar_FF-" and a suffix) with a text whose values are joined by "\n".
// The names and texts are the whole contract with the extension's script.
#include "firefox_proxy/QXTBProxyFireFox.h"

#include "firefox_proxy/FirefoxTexts.h"
#include "firefox_proxy/ToolbarEventCallbacks.h"

#include "core/Folders.h"
#include "core/Logger.h"

#include "platform/files/FileAddress.h"
#include "platform/win/Bstr.h"
#include "platform/win/DebugOutput.h"

#include <array>
#include <string_view>

namespace {

void Trace(const char *method, const char *text)
{
    LogErrorEntry(LOG_DEBUG, 0, "CQXTBProxyFireFox", method, text);
}

// "Begin" now, "End" when the handler is done.
class CHandlerTrace {
public:
    explicit CHandlerTrace(const char *method) : m_method(method) { Trace(m_method, "Begin"); }
    ~CHandlerTrace() { Trace(m_method, m_end); }
    CHandlerTrace(const CHandlerTrace &) = delete;
    CHandlerTrace &operator=(const CHandlerTrace &) = delete;
    void SetEnd(const char *end) { m_end = end; }

private:
    const char *m_method;
    const char *m_end = "End";
};

std::u16string EventName(std::u16string_view suffix)
{
    return u"QX_Vst_Ent_Toolbar_FF" + std::u16string(suffix);
}

// One named event, to every window or, for a toolbar id above 0, to that toolbar's window alone;
// the text goes to the callbacks, which own it from here. An empty suffix names the event with no
// name at all.
void Send(std::u16string_view suffix, const std::string &text, LONG toolbar = 0)
{
    const std::u16string name = suffix.empty() ? std::u16string() : EventName(suffix);
    FireToolbarEvent(name.c_str(), Utf8ToBstr(text), toolbar);
}

const char *EnabledText(bool enabled) { return enabled ? "Enabled" : "Disabled"; }
const char *CheckedText(bool checked) { return checked ? "checked" : "unchecked"; }
const char *Flag(bool value) { return value ? "true" : "false"; }

// What each service's element is called, and which of its texts differ from the common rule.
enum class ECheck { State, Empty };
enum class EEnable { Session, ActiveOnly };
struct SServiceElement {
    const char16_t *suffix;
    ECheck check;
    EEnable enable;
};
constexpr std::array<SServiceElement, 13> kServiceElements{{
    {u"-ServicesCFA", ECheck::State, EEnable::Session},
    {u"-ServicesCFB", ECheck::State, EEnable::Session},
    {u"-ServicesCFNA", ECheck::State, EEnable::Session},
    {u"-ServicesDND", ECheck::State, EEnable::Session},
    {u"-ServicesCLIDB", ECheck::State, EEnable::Session},
    {u"-ServicesRemoteOffice", ECheck::State, EEnable::Session},
    {u"-ServicesSR", ECheck::State, EEnable::Session},
    {u"-ServicesCallHistory", ECheck::Empty, EEnable::Session},
    {u"-3WayCall", ECheck::State, EEnable::ActiveOnly},
    {u"-NWayCall", ECheck::State, EEnable::ActiveOnly},
    {u"-Voicemail", ECheck::Empty, EEnable::ActiveOnly},
    {u"-ServicesSpeedDial", ECheck::Empty, EEnable::Session},
    {u"-ServicesAnywhere", ECheck::State, EEnable::Session},
}};
// Any other service: the common rule, under the empty name.
constexpr SServiceElement kUnnamedService{u"", ECheck::State, EEnable::Session};

constexpr std::array<const char *, 5> kTarvexItems{
    "QX_Vst_Ent_Toolbar_FF-TarvexNone", "QX_Vst_Ent_Toolbar_FF-TarvexInOffice",
    "QX_Vst_Ent_Toolbar_FF-TarvexOutOfOffice", "QX_Vst_Ent_Toolbar_FF-TarvexBusy",
    "QX_Vst_Ent_Toolbar_FF-TarvexUnavailable"};

// A page's text: the toolbar it is for, then its address. The server names its pages by path; the
// script opens an address.
std::string PageText(LONG toolbar, BSTR address)
{
    std::string page = BstrToUtf8(address);
    if (!platform::HasAddressScheme(page))
        page = platform::FileAddressOf(page);
    return std::to_string(toolbar) + "\n" + page;
}

// The texts of a history list; none for an empty or unreadable one.
std::vector<std::string> HistoryEntries(SAFEARRAY *list)
{
    std::vector<std::string> entries;
    if (!ArrayTexts(list, entries))
        entries.clear();
    return entries;
}

} // namespace

HRESULT CQXTBProxyFireFox::OnOptionsDialogVisible(bool visible)
{
    CHandlerTrace trace("OnOptionsDialogVisible");
    Send(u"-Options", CheckedText(visible));
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnServicesDialogVisible(bool visible)
{
    CHandlerTrace trace("OnServicesDialogVisible");
    Send(u"-Services", CheckedText(visible));
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnSessionStateChanged(ESPSessionState state)
{
    CHandlerTrace trace("OnSessionStateChanged");
    if (state == m_sessionState && m_ready)
        return S_OK;
    // The state is kept before the server is asked: the full update re-sends the session state
    // while the request waits, and that newer state must win. A session event that arrives during
    // the request only keeps its state: the request's own handler sends the newest state once it
    // returns (asking again would make the two ask each other without end).
    m_sessionState = state;
    if (m_askingFullUpdate)
        return S_OK;
    m_askingFullUpdate = true;
    m_core.Forward(&IQXSP::RequestFullUpdate);
    m_askingFullUpdate = false;
    SendSessionState();
    return S_OK;
}

void CQXTBProxyFireFox::SendSessionState()
{
    switch (m_sessionState) {
    case SP_NOT_LOGGED_IN:
    case SP_ATTEMPTING_LOGOUT:
        Send(u"-Login", "NotLoggedIn");
        break;
    case SP_LOGGED_IN: {
        // The user's profile folder with its copy of the images, also for an unknown name.
        BSTR name = nullptr;
        GetUserName(&name);
        CreateProfileFolder(BstrToUtf8(name));
        SysFreeString(name);
        Send(u"-Login", "LoggedIn");
        break;
    }
    case SP_LOG_IN_ERROR:
        Send(u"-Login", "LogInError");
        break;
    default: // a log-in under way, or a state this library does not know
        break;
    }
    UpdateIconState();
}

HRESULT CQXTBProxyFireFox::OnServiceStateChanged(ESPSessionState state)
{
    CHandlerTrace trace("OnServiceStateChanged");
    m_servicesState = state;
    UpdateIconState();
    return S_OK;
}

void CQXTBProxyFireFox::UpdateIconState()
{
    const bool connected = m_core.IsConnected();
    Send(u"-Login", EnabledText(m_sessionState != SP_ATTEMPTING_LOGIN && connected));
    Send(u"-Options", EnabledText(connected));
    const char *services = EnabledText(LoggedIn() && m_servicesState == SP_LOGGED_IN);
    Send(u"-Services", services);
    // Logged in, the call history follows its own service's configuration alone.
    if (!LoggedIn())
        Send(u"-ServicesCallHistory", services);
    for (const char16_t *suffix :
         {u"-ServicesSpeedDial", u"-ServicesPersonalDirectory", u"-ServicesGroupDirectory", u"-Search-menulist"})
        Send(suffix, services);
    Send(u"-Dial-menulist", EnabledText(LoggedIn()));
    Send(u"-DialS-menulist", EnabledText(LoggedIn()));
    Send(u"-EnableCallControlControls", "");
}

HRESULT CQXTBProxyFireFox::OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state)
{
    CHandlerTrace trace("OnServiceConfigChanged");
    const SServiceElement &element = service >= 0 && static_cast<std::size_t>(service) < kServiceElements.size()
                                         ? kServiceElements[static_cast<std::size_t>(service)]
                                         : kUnnamedService;
    const std::string check = element.check == ECheck::Empty ? "" : CheckedText(state == keSPSSActive);
    const bool enabled = element.enable == EEnable::ActiveOnly
                             ? state == keSPSSActive
                             : state != keSPSSDisabled && LoggedIn() && m_core.IsConnected();
    Send(element.suffix, check);
    Send(element.suffix, EnabledText(enabled));
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnTarvexConfigChanged(ESPServiceState state, LONG profile)
{
    CHandlerTrace trace("OnTarvexConfigChanged");
    Send(u"-Tarvex-menulist", EnabledText(state != 0));
    if (profile >= 0 && static_cast<std::size_t>(profile) < kTarvexItems.size())
        Send(u"-Tarvex-menulist", kTarvexItems[static_cast<std::size_t>(profile)]);
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnRefreshSearchMRU(SAFEARRAY *list)
{
    CHandlerTrace trace("OnRefreshSearchMRU");
    const std::vector<std::string> entries = HistoryEntries(list);
    if (entries.empty())
        return S_OK;
    Send(u"-Search-menulist", "ResetContent");
    for (const std::string &entry : entries)
        Send(u"-Search-menulist", entry);
    Send(u"-Search-menulist", "Search");
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnRefreshDialMRU(SAFEARRAY *list)
{
    CHandlerTrace trace("OnRefreshDialMRU");
    OutputDebugStringA("OnRefreshDialMRU");
    const std::vector<std::string> entries = HistoryEntries(list);
    if (entries.empty())
        return S_OK;
    Send(u"-Dial-menulist", "ResetContent");
    Send(u"-DialS-menulist", "ResetContent");
    for (const std::string &entry : entries) {
        OutputDebugStringA("OnRefreshDialMRU3");
        Send(u"-Dial-menulist", entry);
        Send(u"-DialS-menulist", entry);
    }
    Send(u"-Dial-menulist", "Dial Number");
    Send(u"-DialS-menulist", "Dial Number");
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnShowHTML(BSTR address)
{
    // A page of the display cookie, which no window's request carries: every window hears it.
    CHandlerTrace trace("OnShowHTML");
    Send(u"-ShowHTML", PageText(m_requestingToolbar, address));
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnShowHTMLOfRequester(LONG toolbar, BSTR address)
{
    CHandlerTrace trace("OnShowHTML");
    Send(u"-ShowHTML", PageText(toolbar, address), toolbar);
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR number, LONG)
{
    CHandlerTrace trace("OnTelephonyAddCall");
    // A new call can be held and unheld but not answered until its control information says so.
    Send(u"-AddCall", JoinTexts({BstrToUtf8(callId), CallStateName(state), BstrToUtf8(name), BstrToUtf8(number),
                                 "false", "true", "true"},
                                "\n"));
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnTelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name, BSTR number)
{
    CHandlerTrace trace("OnTelephonyUpdateCall");
    Send(u"-UpdateCall",
         JoinTexts({BstrToUtf8(callId), CallStateName(state), BstrToUtf8(name), BstrToUtf8(number)}, "\n"));
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnTelephonyRemoveCall(BSTR callId)
{
    CHandlerTrace trace("OnTelephonyRemoveCall");
    Send(u"-RemoveCall", BstrToUtf8(callId));
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold)
{
    CHandlerTrace trace("OnTelephonyCallControlInfo");
    // Every value ends with its line feed, the last one too: the script reads it that way.
    Send(u"-CallControlInfo", BstrToUtf8(callId) + "\n" + Flag(canAnswer) + "\n" + Flag(canHold) + "\n" +
                                  Flag(canUnhold) + "\n");
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnTelephonyClearSwitchboard()
{
    CHandlerTrace trace("OnTelephonyClearSwitchboard");
    Send(u"-Lines-menulist", "ResetContent");
    Send(u"-EnableCallControlControls", "");
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnLinesBoxSelectionChange(BSTR callId)
{
    CHandlerTrace trace("OnLinesBoxSelectionChange");
    Send(u"-SelectCall", BstrToUtf8(callId));
    return S_OK;
}

HRESULT CQXTBProxyFireFox::OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL active)
{
    CHandlerTrace trace("OnTelephonyUpdateVoiceMail");
    if (!LoggedIn()) {
        Send(u"-HasVoiceMail", "Disabled");
        return S_OK;
    }
    Send(u"-HasVoiceMail", active ? "VM_ACTIVE" : "VM_INACTIVE");
    Send(u"-HasVoiceMail", hasVoiceMail ? "HAS_VOICEMAIL" : "NO_VOICEMAIL");
    trace.SetEnd("in eSessionState_ == SP_LOGGED_IN");
    return S_OK;
}
