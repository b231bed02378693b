/*
 * Gives the Firefox toolbars one COM object that relays their actions to the server process and
 * answers some questions by itself. Construction sets up folders, logging, texts and the event
 * callback; Connect then opens the link that the guarded methods test for through Admitted or
 * AdmittedOrEnd. Past the guard, a call goes through m_core to an IQXSP method, or LocalText
 * builds the answer from m_dataModel. Server events come in separately through the handlers, which
 * keep m_sessionState up to date for Login and Initialize. m_requestingToolbar ties a page request
 * to the later history refresh in RemovesCallLog.
 */
#include "firefox_proxy/QXTBProxyFireFox.h"

#include "firefox_proxy/FirefoxTexts.h"
#include "firefox_proxy/QXTBProxyFFLib.h"

#include "clients/PortalLoginBody.h"
#include "clients/QXSPClientProxy.h"
#include "clients/PortalUrl.h"
#include "clients/RedirectProbe.h"
#include "core/ConfigData.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"

#include "platform/com/LocalServer.h"
#include "platform/ui/Wnd.h"
#include "platform/win/Bstr.h"

extern const char kFirefoxStringTable[];

namespace {

constexpr const char *kClass = "CQXTBProxyFireFox";
constexpr const char *kProductName = "QX Vistrel";
constexpr const char *kLibraryVersion = "20.0";
// LinkList counts 1 to 10 for the image names and passes 0 to 9 to the data model.
constexpr int kLinkCount = 10;
constexpr LONG kButtonTextId = 133;
constexpr LONG kTransferId = 140;
// RemovesCallLog, the widest method here, takes four, so a wider method would need this raised or
// Invoke would refuse it.
constexpr int kMaxInvokeArguments = 4;

// The class id is written out by hand in each place and must match CLSID_CQXTBProxyFireFox, which
// QXTBProxyFireFoxClass pairs with this script. In registrar syntax NoRemove keeps the shared
// CLSID key when the class is unregistered, while ForceRemove clears the class's own key before
// writing it again.
const char *const kRegistrarScript = R"(
HKCR
{
    QXTBProxyFF.QXTBProxyFireFox.1 = s 'CQXTBProxyFireFox Object'
    {
        CLSID = s '{CC55BC84-20D2-417C-9C66-3A5087C6C93C}'
    }
    QXTBProxyFF.QXTBProxyFireFox = s 'CQXTBProxyFireFox Object'
    {
        CLSID = s '{CC55BC84-20D2-417C-9C66-3A5087C6C93C}'
        CurVer = s 'QXTBProxyFF.QXTBProxyFireFox.1'
    }
    NoRemove CLSID
    {
        ForceRemove {CC55BC84-20D2-417C-9C66-3A5087C6C93C} = s 'CQXTBProxyFireFox Object'
        {
            ProgID = s 'QXTBProxyFF.QXTBProxyFireFox.1'
            VersionIndependentProgID = s 'QXTBProxyFF.QXTBProxyFireFox'
            Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val AppID = s '{3BF98621-1FAC-4FD2-8FC4-256D7C3DB6B7}'
            TypeLib = s '{4D8D96D2-E7F9-4038-BF24-8B10E7D8AA63}'
        }
    }
}
)";

void Trace(const char *method, const char *text) { LogErrorEntry(LOG_DEBUG, 0, kClass, method, text); }

// A new BSTR of narrow (UTF-8) text into the caller's output.
HRESULT Answer(BSTR *out, const std::string &text)
{
    // The old value of *out is overwritten, not freed, and the caller owns the new BSTR.
    if (!out)
        return E_POINTER;
    *out = Utf8ToBstr(text);
    return S_OK;
}

// The header knows these kinds only as the int parameter of LinkList, because the enumeration is
// local to this source.
enum ELinkList { kNames, kUrls, kImages, kSeparators };

} // namespace

CQXTBProxyFireFox::CQXTBProxyFireFox()
{
    EnableLocalServers();
    m_dataModel.Initialize(kProductName, "QX_Vistrel_SP.exe");

    std::string baseDirectory;
    int capBytes = 0, level = 0;
    bool trafficLog = false;
    // The folder and log settings are read and applied before OpenLogFile, so they are in place
    // when the log is opened.
    GetBaseDirectoryAndLogSettings(kProductName, baseDirectory, capBytes, level, trafficLog);
    SetBaseDirectory(baseDirectory);
    SetLogOptions(level, capBytes);
    OpenLogFile(kFirefoxLogFileName);

    // A language id of 0 leaves the thread's locale alone. Otherwise the id serves directly as an
    // LCID with the default sort order: 0x0407 becomes 0x00000407. The setting affects just the
    // thread that creates the object.
    if (const int languageId = GetLanguageId())
        SetThreadLocale(static_cast<LCID>(languageId));
    ResourceLoader::SetBuiltInStrings(kFirefoxStringTable, kLibraryVersion);
    // No language library is a normal outcome: the handle stays null and LoadStringA reads the
    // built-in strings registered just above.
    if (CStringTable *language = ResourceLoader::LoadLanguage(GetBinFilePath("QXTBProxyFF"), GetLanguageCode()))
        m_hLanguageLibrary = language->Handle();
    // This comes last so that the object is fully set up before it can receive an event. The
    // events base is private, so the conversion of `this` compiles only inside the class.
    m_core.SetCallback(this);
}

CQXTBProxyFireFox::~CQXTBProxyFireFox()
{
    // From here no event reaches the handlers of a half-destroyed object.
    m_core.SetCallback(nullptr);
    // With no live connection this only logs, so an owner may have called Disconnect already. The
    // result is dropped, since a destructor has nobody to report it to.
    Disconnect();
}

HRESULT CQXTBProxyFireFox::CreateInstance(CQXTBProxyFireFox **object)
{
    if (!object)
        return E_POINTER;
    *object = new CQXTBProxyFireFox();
    return S_OK;
}

HRESULT CQXTBProxyFireFox::InterfaceSupportsErrorInfo(REFIID riid)
{
    // S_FALSE is COM's regular "no" for this question, not a failure.
    return riid == IID_IQXTBProxyFireFox ? S_OK : S_FALSE;
}

HRESULT CQXTBProxyFireFox::GetClassInfo(ITypeInfo **info)
{
    return GetCoclassTypeInfo(QXTBProxyFFLib(), CLSID_CQXTBProxyFireFox, info);
}

HRESULT CQXTBProxyFireFox::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *, UINT *argError)
{
    // The block is required even for a member without arguments, which passes one with cArgs 0.
    if (!params)
        return DISP_E_BADVARTYPE;
    // Checked before the member is looked up: four arguments go on to the table, five are refused
    // whatever the dispid.
    if (params->cArgs > kMaxInvokeArguments)
        return DISP_E_BADPARAMCOUNT;
    return InvokeFromTable(Table(), static_cast<IQXTBProxyFireFox *>(this), dispid, flags, params, result, argError,
                           ENamedPut::AnyMember);
}

// --- connection ---

bool CQXTBProxyFireFox::Admitted(const char *trace)
{
    Trace(trace, "Begin");
    if (m_core.IsConnected())
        return true;
    // This only logs the refusal; the caller has to return S_FALSE itself.
    Trace(trace, "return with S_FALSE");
    return false;
}

bool CQXTBProxyFireFox::AdmittedOrEnd(const char *trace)
{
    Trace(trace, "Begin");
    if (m_core.IsConnected())
        return true;
    Trace(trace, "End");
    return false;
}

HRESULT CQXTBProxyFireFox::Connect()
{
    Trace("Connect", "Begin");
    // A Connect over a live connection drops its hooks first, so each event arrives once.
    const HRESULT hr = m_core.Connect();
    Trace("Connect", "End");
    return hr;
}

HRESULT CQXTBProxyFireFox::Disconnect()
{
    Trace("Disconnect", "Begin");
    // Disconnecting twice counts as success, unlike the S_FALSE that the guarded methods give.
    if (!m_core.IsConnected()) {
        Trace("Disconnect", "return with S_OK");
        return S_OK;
    }
    const HRESULT hr = m_core.Disconnect();
    Trace("Disconnect", "End");
    return hr;
}

HRESULT CQXTBProxyFireFox::KeepSPAlive()
{
    // After a failed reconnection this guard turns later pings away as well, so the ping does not
    // keep retrying.
    if (!Admitted("KeepSPAlive"))
        return S_FALSE;
    // The core reconnects only when the server process has gone, then asks for a full update; a
    // failed reconnection leaves the object not connected rather than holding no server.
    const HRESULT hr = m_core.KeepSPAlive();
    Trace("KeepSPAlive", "End");
    return hr;
}

HRESULT CQXTBProxyFireFox::Initialize(LONG *toolbarID)
{
    if (!Admitted("Initialize"))
        return S_FALSE;
    // Checked before anything changes, so a refused call uses up no id and sends no events. Ids
    // start at 1 because the counter is incremented first; that matters, since the event sender
    // takes only an id above 0 as one window and 0 as all of them.
    if (!toolbarID)
        return E_POINTER;
    // Not ready, the handler runs in full: the new window receives the whole state.
    m_ready = false;
    // The kept state is passed back to its own handler, which would drop it as a repeat if m_ready
    // were still true. The handler asks for a full update and then sends the state held by that
    // time, which may be newer than the one passed here. These events go to all windows, not just
    // the new one.
    OnSessionStateChanged(m_sessionState);
    *toolbarID = ++m_toolbarCounter;
    // From here on, a session event that repeats the kept state is ignored.
    m_ready = true;
    Trace("Initialize", "End");
    return S_OK;
}

HRESULT CQXTBProxyFireFox::Login()
{
    if (!Admitted("Login"))
        return S_FALSE;
    // Login works as a toggle on the last state the server announced: when logged in, the same
    // call logs out. The server is not asked for its state here, so the choice is as current as
    // the last session event.
    switch (m_sessionState) {
    case SP_NOT_LOGGED_IN:
    case SP_LOG_IN_ERROR:
        return m_core.Forward(&IQXSP::Login);
    case SP_LOGGED_IN:
        return m_core.Forward(&IQXSP::Logout);
    default: // a log-in or log-out under way
        Trace("Login", "return with S_FALSE");
        return S_FALSE;
    }
}

// --- forwarders ---

HRESULT CQXTBProxyFireFox::PageRequest(const char *trace, LONG toolbar, HRESULT (IQXSP::*method)(LONG))
{
    if (!Admitted(trace))
        return S_FALSE;
    // Stored before the call goes out, so a page event that arrives while the request is running
    // already finds the right toolbar. A refused request returns earlier and leaves the previous
    // toolbar in place.
    m_requestingToolbar = toolbar;
    return m_core.ForwardForRequester(toolbar, method);
}

HRESULT CQXTBProxyFireFox::PageRequest(const char *trace, LONG toolbar, HRESULT (IQXSP::*method)(BSTR, LONG),
                                       BSTR text)
{
    if (!Admitted(trace))
        return S_FALSE;
    m_requestingToolbar = toolbar;
    // The method's LONG is not passed here: the core fills it with the cookie of this toolbar, so
    // only the text follows.
    return m_core.ForwardForRequester(toolbar, method, text);
}

// The forwarders below hand back the server's result unchanged. Forwarded takes its parameter
// types from the IQXSP method alone, so the arguments convert to what the server expects instead
// of taking part in the deduction.
HRESULT CQXTBProxyFireFox::Logout() { return Forwarded("Logout", &IQXSP::Logout); }
// A refused call leaves *name untouched, so callers must set it to null first, as SendSessionState
// does before it frees the name.
HRESULT CQXTBProxyFireFox::GetUserName(BSTR *name) { return Forwarded("GetUserName", &IQXSP::GetUserName, name); }
HRESULT CQXTBProxyFireFox::RequestOptionDialog()
{
    return Forwarded("RequestOptionDialog", &IQXSP::RequestOptionDialog);
}
HRESULT CQXTBProxyFireFox::RequestServicesDialog()
{
    return Forwarded("RequestServicesDialog", &IQXSP::RequestServicesDialog);
}
HRESULT CQXTBProxyFireFox::RequestFullUpdate() { return Forwarded("RequestFullUpdate", &IQXSP::RequestFullUpdate); }
HRESULT CQXTBProxyFireFox::RequestCallHistory(LONG toolbar)
{
    return PageRequest("RequestCallHistory", toolbar, &IQXSP::RequestCallHistory);
}
HRESULT CQXTBProxyFireFox::RequestGroupDirectory(LONG toolbar)
{
    return PageRequest("RequestGroupDirectory", toolbar, &IQXSP::RequestGroupDirectory);
}
HRESULT CQXTBProxyFireFox::RequestPersonalDirectory(LONG toolbar)
{
    return PageRequest("RequestPersonalDirectory", toolbar, &IQXSP::RequestPersonalDirectory);
}
HRESULT CQXTBProxyFireFox::RequestSpeedDials(LONG toolbar)
{
    return PageRequest("RequestSpeedDials", toolbar, &IQXSP::RequestSpeedDials);
}
HRESULT CQXTBProxyFireFox::RequestSearch(BSTR text, LONG toolbar)
{
    return PageRequest("RequestSearch", toolbar, &IQXSP::RequestSearch, text);
}
HRESULT CQXTBProxyFireFox::ToggleService(ESPModifyServices service)
{
    return Forwarded("ToggleService", &IQXSP::ToggleService, service);
}
HRESULT CQXTBProxyFireFox::ChangeTarvexProfile(LONG profile)
{
    return Forwarded("ChangeTarvexProfile", &IQXSP::ChangeTarvexProfile, profile);
}
HRESULT CQXTBProxyFireFox::DialNumber(BSTR number) { return Forwarded("DialNumber", &IQXSP::DialNumber, number); }
HRESULT CQXTBProxyFireFox::AnswerCall(BSTR callId) { return Forwarded("AnswerCall", &IQXSP::AnswerCall, callId); }
HRESULT CQXTBProxyFireFox::EndCall(BSTR callId) { return Forwarded("EndCall", &IQXSP::EndCall, callId); }
HRESULT CQXTBProxyFireFox::HoldCall(BSTR callId) { return Forwarded("HoldCall", &IQXSP::HoldCall, callId); }
HRESULT CQXTBProxyFireFox::UnholdCall(BSTR callId) { return Forwarded("UnholdCall", &IQXSP::UnholdCall, callId); }
HRESULT CQXTBProxyFireFox::XRefConsulted(BSTR first, BSTR second)
{
    return Forwarded("XRefConsulted", &IQXSP::XRefConsulted, first, second);
}
HRESULT CQXTBProxyFireFox::TransferBlind(BSTR callId, BSTR number)
{
    return Forwarded("TransferBlind", &IQXSP::TransferBlind, callId, number);
}
HRESULT CQXTBProxyFireFox::TransferToVoiceMail(BSTR callId)
{
    return Forwarded("TransferToVoiceMail", &IQXSP::TransferToVoiceMail, callId);
}
HRESULT CQXTBProxyFireFox::StartConference(BSTR number)
{
    return Forwarded("StartConference", &IQXSP::StartConference, number);
}
HRESULT CQXTBProxyFireFox::EndConference() { return Forwarded("EndConference", &IQXSP::EndConference); }
HRESULT CQXTBProxyFireFox::GetFeatureAvailability(ESPFeatureAvailability feature, ESPFeatureState *state)
{
    return Forwarded("GetFeatureAvailability", &IQXSP::GetFeatureAvailability, feature, state);
}
// The array goes straight to the caller, who has to destroy it; GetCurrentCalls, by contrast,
// turns its array into text and frees it here.
HRESULT CQXTBProxyFireFox::GetSearchMRUList(SAFEARRAY **list)
{
    return Forwarded("GetSearchMRUList", &IQXSP::GetSearchMRUList, list);
}
HRESULT CQXTBProxyFireFox::GetDialMRUList(SAFEARRAY **list)
{
    return Forwarded("GetDialMRUList", &IQXSP::GetDialMRUList, list);
}
HRESULT CQXTBProxyFireFox::SpeedDial8(BSTR key) { return Forwarded("SpeedDial8", &IQXSP::SpeedDial8, key); }
HRESULT CQXTBProxyFireFox::SpeedDial100(BSTR key) { return Forwarded("SpeedDial100", &IQXSP::SpeedDial100, key); }
HRESULT CQXTBProxyFireFox::GetConferenceCallsIDs(SAFEARRAY **ids)
{
    return Forwarded("GetConferenceCallsIDs", &IQXSP::GetConferenceCallsIDs, ids);
}
HRESULT CQXTBProxyFireFox::GetActiveCallHistory(LONG position, BSTR *callId)
{
    return Forwarded("GetActiveCallHistory", &IQXSP::GetActiveCallHistory, position, callId);
}

// --- special forwarders ---

HRESULT CQXTBProxyFireFox::LinesBoxSetSel(BSTR callId)
{
    // There is no guard and the server's result is dropped, so the caller gets S_OK whether or not
    // the selection was passed on. The visible effect comes back as OnLinesBoxSelectionChange.
    Trace("LinesBoxSetSel", "Begin");
    // Every client selects the call when the server announces it, the caller included.
    m_core.ForwardWhileHeld(&IQXSP::LinesBoxSetSel, callId);
    Trace("LinesBoxSetSel", "return with S_OK");
    return S_OK;
}

HRESULT CQXTBProxyFireFox::LinesBoxGetSel(BSTR *callId)
{
    if (Admitted("LinesBoxGetSel"))
        return m_core.Forward(&IQXSP::LinesBoxGetSel, callId);
    // Unlike the plain forwarders, a refused call still sets the output, to a BSTR that the caller
    // must free.
    if (callId)
        *callId = SysAllocString(u"");
    return S_FALSE;
}

HRESULT CQXTBProxyFireFox::RemovesCallLog(LONG deleteAll, BSTR missed, BSTR received, BSTR placed)
{
    if (!AdmittedOrEnd("RemovesCallLog"))
        return S_OK;
    // The result of the removal is ignored: the history is requested again either way, and that
    // request's result is what the caller sees. Before any page request the toolbar is still -1.
    m_core.Forward(&IQXSP::RemovesCallLog, deleteAll, missed, received, placed);
    // The refreshed page goes to the toolbar of the last page request.
    return m_core.ForwardForRequester(m_requestingToolbar, &IQXSP::RequestCallHistory);
}

HRESULT CQXTBProxyFireFox::GetCallLogsLocalized(BSTR *text)
{
    // Not connected, the caller gets S_OK with *text unwritten, so it cannot rely on the result
    // alone and must initialize the output.
    if (!AdmittedOrEnd("GetCallLogsLocalized"))
        return S_OK;
    return m_core.Forward(&IQXSP::GetCallLogsLocalized, text);
}

HRESULT CQXTBProxyFireFox::ToggleAnywhereLocation(BSTR phoneNumber)
{
    if (!AdmittedOrEnd("ToggleAnywhereLocation"))
        return S_OK;
    return m_core.Forward(&IQXSP::ToggleAnywhereLocation, phoneNumber);
}

// --- local answers ---

template <class Make> HRESULT CQXTBProxyFireFox::LocalText(const char *trace, BSTR *out, Make make)
{
    if (!Admitted(trace))
        return S_FALSE;
    // make() runs before Answer tests the pointer, so a null output gives E_POINTER only after the
    // text has been built.
    const HRESULT hr = Answer(out, make());
    Trace(trace, "End");
    return hr;
}

// Builds one of four parallel lists, one value per line. With links 1, 2 and 4 set, the names,
// addresses and images have three entries each, and the images keep their slot numbers:
// weblinkimage1.bmp, weblinkimage2.bmp, weblinkimage4.bmp. The separators stop at link 3 and have
// two.
std::string CQXTBProxyFireFox::LinkList(int kind) const
{
    std::vector<std::string> items;
    for (int n = 1; n <= kLinkCount; ++n) {
        // The link's text alone decides whether it is set, for all four kinds, so the names,
        // addresses and images stay in step with each other.
        const bool set = m_dataModel.GetLinkWebpageText(n - 1) != kEmptyLinkText;
        if (kind == kSeparators) {
            // The separator list ends at the first link that is not set.
            if (!set)
                break;
            items.push_back(m_dataModel.GetLinkWebpageIsNewGroup(n - 1) ? "true" : "false");
        } else if (set) {
            items.push_back(kind == kNames  ? m_dataModel.GetLinkWebpageText(n - 1)
                            : kind == kUrls ? WithHttpScheme(m_dataModel.GetLinkWebpageURL(n - 1))
                                            : "weblinkimage" + std::to_string(n) + ".bmp");
        }
    }
    return JoinTexts(items, "\n");
}

HRESULT CQXTBProxyFireFox::GetLinksNameList(BSTR *out)
{
    return LocalText("GetLinksNameList", out, [&] { return LinkList(kNames); });
}
HRESULT CQXTBProxyFireFox::GetLinksURLList(BSTR *out)
{
    return LocalText("GetLinksURLList", out, [&] { return LinkList(kUrls); });
}
HRESULT CQXTBProxyFireFox::GetLinksImageList(BSTR *out)
{
    return LocalText("GetLinksImageList", out, [&] { return LinkList(kImages); });
}
HRESULT CQXTBProxyFireFox::GetLinksSeparatorList(BSTR *out)
{
    return LocalText("GetLinksSeparatorList", out, [&] { return LinkList(kSeparators); });
}

HRESULT CQXTBProxyFireFox::GetLinksButtonText(BSTR *out)
{
    return LocalText("GetLinksButtonText", out, [&] {
        // The configuration is read anew on each call, so a changed caption shows up the next time
        // a window asks.
        CConfigData config;
        m_dataModel.GetConfigData(config);
        const std::string text = config.GetLogoText();
        // Without a configured caption the button falls back to a text resource. The tooltip below
        // has no such fallback and may come back empty.
        return text.empty() ? ResourceLoader::GetString(kButtonTextId) : text;
    });
}

HRESULT CQXTBProxyFireFox::GetLinksButtonTooltip(BSTR *out)
{
    return LocalText("GetLinksButtonTooltip", out, [&] {
        CConfigData config;
        m_dataModel.GetConfigData(config);
        return config.GetLogoToolTip();
    });
}

HRESULT CQXTBProxyFireFox::GetPostString(BSTR *out)
{
    // The body is never logged: it holds the password.
    return LocalText("GetPostString", out, [&] {
        SPortalLoginInfo info;
        // Missing log-in data is not an error: the caller gets S_OK with an empty body.
        if (!m_dataModel.GetPortalLoginInfo(info) || info.username.empty() || info.password.empty())
            return std::string();
        return BuildPortalLoginBody(info.username, info.password);
    });
}

HRESULT CQXTBProxyFireFox::GetPortalAddress(BSTR *out)
{
    return LocalText("GetPortalAddress", out, [&] {
        SPortalLoginInfo info;
        if (!m_dataModel.GetPortalLoginInfo(info))
            return std::string();
        // Without a complete log-in there is no form to send, so the plain portal address is
        // returned, without the servlet part and without a probe. GetPostString tests the same
        // user name and password, so its body is empty when either is missing.
        if (info.username.empty() || info.password.empty() || info.portalAddress.empty())
            return info.portalAddress;
        // The two parts are joined as they stand; no slash is put between them.
        std::string address = info.portalAddress + info.portalServlet;
        // The address the form goes to is the one the probe reached: an IPv6 host in brackets.
        if (const auto url = CPortalUrl::Parse(address))
            address = url->Text();
        // The probe starts from the parsed form, or from the joined text if parsing failed. An
        // empty result means there is no other address to use, and the starting one is kept.
        const std::string found = FindRedirectedAddress(address, SRedirectProbeOptions::Firefox());
        return found.empty() ? address : found;
    });
}

std::string CQXTBProxyFireFox::OwnString(LONG id) const
{
    // Reads the built-in strings directly, past any loaded language library. An unknown id gives
    // an empty text, which the callers turn into S_FALSE.
    const std::string *text = ResourceLoader::GetBuiltInModule()->Find(static_cast<int>(id));
    return text ? *text : std::string();
}

HRESULT CQXTBProxyFireFox::LoadStringA(LONG stringID, BSTR *out)
{
    Trace("LoadString", "Begin");
    std::string text;
    if (m_hLanguageLibrary) {
        text = ResourceLoader::GetString(static_cast<int>(stringID));
        Trace("LoadString", "m_hLanguageLibrary is not NULL");
    } else {
        text = OwnString(stringID);
        Trace("LoadString", "m_hLanguageLibrary is NULL");
    }
    const HRESULT hr = Answer(out, text);
    // A null output gives E_POINTER, an empty text S_FALSE and a found text S_OK. With S_FALSE the
    // output has still been written, so the caller has a BSTR to free.
    return FAILED(hr) ? hr : text.empty() ? S_FALSE : S_OK;
}

HRESULT CQXTBProxyFireFox::TranslateString(BSTR in, BSTR *out)
{
    Trace("TranslateString", "Begin");
    // The match is exact and case-sensitive, and "Transfer" is the one word known. Its text comes
    // from the built-in strings even when a language library is loaded.
    const std::string text = BstrToUtf8(in) == "Transfer" ? OwnString(kTransferId) : std::string();
    const HRESULT hr = Answer(out, text);
    Trace("TranslateString", "End");
    return FAILED(hr) ? hr : text.empty() ? S_FALSE : S_OK;
}

HRESULT CQXTBProxyFireFox::GetCurrentCalls(BSTR *out)
{
    Trace("GetCurrentCalls", "Begin");
    std::string text;
    // This start value is the answer when not connected; GetAnywhereLocations starts from S_OK
    // instead.
    HRESULT hr = S_FALSE;
    if (m_core.IsConnected()) {
        SAFEARRAY *calls = nullptr;
        hr = m_core.Forward(&IQXSP::GetCurrentCalls, &calls);
        // Tested against S_OK and not with SUCCEEDED, so an S_FALSE from the server leaves the
        // text empty.
        if (hr == S_OK)
            text = FlattenCalls(calls);
        // The array belongs to this method and is freed whatever the server answered, so
        // FlattenCalls must not destroy it.
        if (calls)
            SafeArrayDestroy(calls);
    }
    Trace("GetCurrentCalls", "End");
    const HRESULT answered = Answer(out, text);
    // A null output takes precedence over the server's result. Otherwise the caller gets the
    // server's code, and the text has been written even if that code is a failure.
    return FAILED(answered) ? answered : hr;
}

HRESULT CQXTBProxyFireFox::GetAnywhereLocations(BSTR *out)
{
    Trace("GetAnywhereLocations", "Begin");
    std::string text;
    // Not connected, this stays S_OK and the caller gets an empty list, which looks the same as a
    // server without locations.
    HRESULT hr = S_OK;
    if (m_core.IsConnected()) {
        SAFEARRAY *locations = nullptr;
        hr = m_core.Forward(&IQXSP::GetAnywhereLocations, &locations);
        if (hr == S_OK)
            text = FlattenLocations(locations);
        if (locations)
            SafeArrayDestroy(locations);
    }
    Trace("GetAnywhereLocations", "End");
    const HRESULT answered = Answer(out, text);
    return FAILED(answered) ? answered : hr;
}

// VARIANT_TRUE is -1, not 1, so the nonzero test is mapped to it explicitly instead of being cast.
HRESULT CQXTBProxyFireFox::GetApplicationLayout(VARIANT_BOOL *rtl)
{
    Trace("GetApplicationLayout", "Begin");
    if (!rtl)
        return E_POINTER;
    *rtl = IsRtlSupported() != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    Trace("GetApplicationLayout", "End");
    return S_OK;
}

HRESULT CQXTBProxyFireFox::GetLanguageExtension(BSTR *out)
{
    Trace("GetLanguageExtension", "Begin");
    const HRESULT hr = Answer(out, GetLanguageCode());
    Trace("GetLanguageExtension", "End");
    return hr;
}

SClassEntry QXTBProxyFireFoxClass()
{
    // No object is made here: the entry carries the address of the creator function, to be called
    // when an instance is wanted.
    return SClassEntry{CLSID_CQXTBProxyFireFox, &CreateClientProxyObject<CQXTBProxyFireFox>, false, kRegistrarScript};
}
