/*
 * Sets the add-in up in stages and takes it down again from two places, Outlook's Quit and the
 * destructor. Because both can run on the same object, StopKeepAlive, KillTimer and
 * DisconnectProxy each test their own member and clear it, which makes a second call do nothing.
 * m_nAddinState links the shutdown to handlers that are still waiting for the server: once it is
 * kQuitting, AskServer throws instead of returning to them. Of the extensibility callbacks,
 * OnConnection alone does real work; the others just trace.
 */
#include "outlook_addin/kiRoOLAddin.h"

#include "outlook_addin/ContactWindowRecord.h"
#include "outlook_addin/MailWindowRecord.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTimerTable.h"
#include "outlook_addin/AddinTrace.h"
#include "outlook_addin/HyperlinkWarning.h"

#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"

#include "platform/browser/DeskBand.h"
#include "platform/outlook/OutlookWrappers.h"
#include "platform/resources/Resources.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/Bstr.h"

#include <cstdlib>

// The library's English texts, generated at build time from strings/QX_Vistrel_OL.strings.
extern const char kOutlookAddinStringTable[];

namespace {

constexpr const char *kProductName = "QX Vistrel";
constexpr const char *kLibraryVersion = "18.0";
constexpr UINT kDialStringId = 115;
constexpr UINT kTimerPeriodMs = 2000;

// The Internet Explorer context-menu entry for dialling under `caption`, or the default entry.
void AddDialMenuExtension(const std::string &caption)
{
    // An empty caption, as from a missing text, must not become a nameless menu entry.
    if (caption.empty())
        AddIEDialMenuExtension();
    else
        AddIEMenuExtension(caption);
}

} // namespace

CkiRoOLAddin::CkiRoOLAddin()
    : m_pKeepAlive(std::make_unique<CSPKeepAlive>(CSPKeepAlive::ConfiguredPeriodMs()))
{
    std::string baseDirectory;
    int capBytes = 0, level = 0;
    bool trafficLog = false;
    GetBaseDirectoryAndLogSettings(kProductName, baseDirectory, capBytes, level, trafficLog);
    SetBaseDirectory(baseDirectory);

    // Set before the language is loaded, because the fallback below and LoadLocalizedString both
    // rely on the built-in module.
    ResourceLoader::SetBuiltInStrings(kOutlookAddinStringTable, kLibraryVersion);
    if (CStringTable *language =
            ResourceLoader::LoadLanguage(GetBinFilePath("QX_Vistrel_OL"), GetLanguageCode())) {
        m_hLanguageModule = language->Handle();
    } else {
        // Without a language library the add-in's own module supplies both the resources and the
        // strings.
        m_hLanguageModule = AfxGetInstanceHandle();
        AfxSetResourceHandle(m_hLanguageModule);
        ResourceLoader::SetModule(ResourceLoader::GetBuiltInModule());
    }

    m_dataModel.Initialize(kProductName, "QX_Vistrel_SP.exe");
    // Only the local string tables can be asked at this point; OnConnection registers the entry
    // again once the server can supply the text.
    AddDialMenuExtension(ResourceLoader::GetString(kDialStringId));

    SetLogOptions(level, capBytes);
    OpenLogFile(kOutlookLogFileName);
}

CkiRoOLAddin::~CkiRoOLAddin()
{
    // The keep-alive thread goes first, since it pings through the proxy that DisconnectProxy
    // releases further down.
    StopKeepAlive();
    m_bDestroying = true;
    // Whatever OnApplicationQuit did not take down (disconnected without Quit, or a failed
    // connection) goes now, before anything it could reach is freed.
    KillTimer();
    m_inspectorFocus.Join();
    m_sinks.UnadviseAll();
    m_contactInspectors.clear();
    m_mailInspectors.clear();
    m_explorerSinks.UnadviseAll();
    if (m_faces)
        m_faces->DeleteFaces();
    // Does nothing if Quit has already released the proxy. The log is closed after this, so that
    // the steps above can still trace.
    DisconnectProxy();
    CloseLogFile();
    ResourceLoader::FreeModule();
}

HRESULT CkiRoOLAddin::OnConnection(IDispatch *application, ext_ConnectMode, IDispatch *, SAFEARRAY **)
{
    TraceBegin("OnConnection");
    try {
        CQXTBProxy2 *proxy = nullptr;
        if (SUCCEEDED(CQXTBProxy2::CreateInstance(&proxy)))
            m_spProxy.Attach(proxy);
        if (m_spProxy) {
            TraceBegin("Registering Client Proxy object in GIT");
            // The keep-alive thread cannot simply use this thread's interface pointer; the Global
            // Interface Table lets it fetch one that is valid in its own apartment.
            m_pKeepAlive->RegisterProxyInGIT(m_spProxy.p());
            // A failed connection is only recorded here and does not end the setup.
            m_bConnected = SUCCEEDED(m_spProxy->Connect());
        }
        TraceInfo("OnConnection", std::string("kiRo_Veld_OL.dll version: ") + kLibraryVersion);

        if (!application || FAILED(application->QueryInterface(
                                _Application::Iid, reinterpret_cast<void **>(&m_spApplication)))) {
            m_bUIAvailable = false;
            TraceInfo("OnConnection", "Outlook Application unavailable");
            TraceEnd("OnConnection0");
            return E_INVALIDARG;
        }
        // Without an active explorer the connection still succeeds, but the bars, the callback and
        // the timer are skipped. OnApplicationQuit tests the same flag and then returns early,
        // leaving the cleanup to the destructor.
        m_bUIAvailable = IsOutlookUIAvailable();
        if (!m_bUIAvailable) {
            TraceEnd("OnConnection1");
            return S_OK;
        }
        const std::string version = static_cast<const char *>(m_spApplication->GetVersion());
        m_nOutlookVersion = std::atoi(version.c_str());
        TraceInfo("OnConnection", "Outlook Version: " + version);

        if (!BuildBars()) {
            TraceEnd("OnConnection2");
            return E_FAIL;
        }
        // Set only after the bars are built, because the server's events act on their controls.
        m_spProxy->SetCallback(this, GetUnknown());
        m_bHyperlinkWarningSet = CheckHyperlinkWarningRegistryEntry(m_nOutlookVersion);
        // Set before asking: the full update's events may arrive during the call.
        m_nAddinState = kConnected;
        m_spProxy->RequestFullUpdate();

        // The proxy can now be asked for the caption. The returned string belongs to this method,
        // which frees it after the conversion.
        BSTR dial = LoadLocalizedString(kDialStringId);
        AddDialMenuExtension(BstrToUtf8(dial));
        SysFreeString(dial);

        // An explorer without a window just means no timer; the connection still counts as
        // successful.
        if (CComPtr<_Explorer> explorer = m_spApplication->ActiveExplorer()) {
            CComPtr<IOleWindow> window;
            HWND handle = nullptr;
            if (SUCCEEDED(explorer->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&window))) &&
                SUCCEEDED(window->GetWindow(&handle)) && handle) {
                m_hExplorerWnd = handle;
                // The table's id doubles as the timer id, so the static callback can look the
                // add-in up without holding a pointer to it. Window and id are both kept because
                // KillTimer needs the same pair.
                m_timerId = AddinTimerTable::Add(this);
                SetTimer(m_hExplorerWnd, m_timerId, kTimerPeriodMs, &CkiRoOLAddin::TimerCallBack2);
            }
        }
    } catch (const _com_error &error) {
        LogComError("OnConnection", error);
        // What was set up before the error stays in place until the destructor removes it.
        return E_FAIL;
    } catch (...) {
        TraceInfo("OnConnection", "Exception");
        return E_FAIL;
    }
    TraceEnd("OnConnection3");
    return S_OK;
}

HRESULT CkiRoOLAddin::OnDisconnection(ext_DisconnectMode, SAFEARRAY **)
{
    TraceBegin("OnDisconnection");
    TraceEnd("OnDisconnection");
    return S_OK;
}

HRESULT CkiRoOLAddin::OnAddInsUpdate(SAFEARRAY **)
{
    TraceBegin("OnAddInsUpdate");
    TraceEnd("OnAddInsUpdate");
    return S_OK;
}

HRESULT CkiRoOLAddin::OnStartupComplete(SAFEARRAY **)
{
    TraceBegin("OnStartupComplete");
    TraceEnd("OnStartupComplete");
    return S_OK;
}

HRESULT CkiRoOLAddin::OnBeginShutdown(SAFEARRAY **)
{
    TraceBegin("OnBeginShutdown");
    TraceEnd("OnBeginShutdown");
    return S_OK;
}

HRESULT CkiRoOLAddin::SetSite(IUnknown *)
{
    TraceBegin("SetSite");
    TraceEnd("SetSite");
    return S_OK;
}

HRESULT CkiRoOLAddin::GetSite(REFIID, void **site)
{
    // The output is cleared even though the call fails, so the caller is not left with a stale
    // pointer.
    if (site)
        *site = nullptr;
    return E_FAIL;
}

HRESULT CkiRoOLAddin::InterfaceSupportsErrorInfo(REFIID riid)
{
    TraceBegin("InterfaceSupportsErrorInfo");
    if (riid == IID_IkiRoOLAddin) {
        TraceEnd("InterfaceSupportsErrorInfo0");
        return S_OK;
    }
    TraceEnd("InterfaceSupportsErrorInfo1");
    return S_FALSE;
}

HRESULT CkiRoOLAddin::OnApplicationQuit()
{
    try {
        TraceBegin("OnApplicationQuit");
        // Set before anything is released: a handler still inside AskServer then stops with
        // SOutlookQuit when its call returns, instead of going on with members that are gone.
        m_nAddinState = kQuitting;
        if (!m_bUIAvailable) {
            TraceInfo("OnApplicationQuit", "Outlook is not available");
            TraceEnd("OnApplicationQuit");
            return S_OK;
        }
        // Takes down the sinks whose life ends at Quit; the destructor's UnadviseAll deals with
        // any that remain.
        m_sinks.UnadviseUntilQuit();
        m_anywhereSinks.UnadviseAll();
        m_dialInspectorSinks.UnadviseAll();
        m_dialPreviewSinks.UnadviseAll();
        // A handler that holds a CallPtr across a server call keeps that call alive after the list
        // is emptied.
        m_callList.clear();
        KillTimer();
        m_spApplication.Release();
        if (m_faces)
            m_faces->DeleteFaces();
        TraceInfo("OnApplicationQuit", "Outlook shutdown complete");
        // The entry is deleted only if OnConnection recorded it as set.
        if (m_bHyperlinkWarningSet)
            DeleteHyperlinkWarningRegistryEntry(m_nOutlookVersion);
        StopKeepAlive();
        DisconnectProxy();
        TraceEnd("OnApplicationQuit");
    } catch (...) {
        // An exception must not cross the COM boundary into Outlook. It skips the remaining steps,
        // but the destructor stops the keep-alive, the timer and the proxy again.
        TraceInfo("OnApplicationQuit", "Exception on shutdown");
    }
    return S_OK;
}

BSTR CkiRoOLAddin::LoadLocalizedString(UINT id)
{
    // Starting with an empty string gives the S_FALSE case its result: neither branch below
    // replaces it.
    BSTR text = SysAllocString(u"");
    try {
        // No language set is the default language, as "en_US": the library's own texts.
        const bool defaultLanguage = ResourceLoader::IsDefaultLanguage(GetLanguageCode());
        HRESULT hr = E_FAIL;
        if (!defaultLanguage) {
            // Before the connection there is no proxy: as a proxy that is not connected, S_FALSE.
            BSTR answer = nullptr;
            hr = AskServer(&IQXTBProxy2::GetLocalizedString, id, &answer);
            if (hr == S_OK) {
                SysFreeString(text);
                text = answer;
            } else {
                // The server may have set an output even without S_OK; SysFreeString accepts null.
                SysFreeString(answer);
            }
        }
        // S_FALSE is 1 and so not a failure: a proxy that is not connected keeps the empty text,
        // while E_FAIL leads to the built-in table.
        if (defaultLanguage || FAILED(hr)) {
            const std::string *own = ResourceLoader::GetBuiltInModule()->Find(static_cast<int>(id));
            SysFreeString(text);
            text = own ? Utf8ToBstr(*own) : nullptr;
        }
    } catch (const SOutlookQuit &) {
        // Passed on rather than swallowed like other exceptions, because the calling handler must
        // stop too once Outlook has quit.
        SysFreeString(text);
        throw;
    } catch (...) {
    }
    return text;
}

bool CkiRoOLAddin::IsOutlookUIAvailable()
{
    if (!m_spApplication) {
        TraceInfo("IsOutlookUIAvailable", "No UI available");
        return false;
    }
    return m_spApplication->ActiveExplorer() != nullptr;
}

bool CkiRoOLAddin::BuildBars()
{
    try {
        return AddToolbarButtons();
    } catch (const _com_error &error) {
        LogComError("AddToolbarButtons", error);
        return false;
    }
}

HRESULT CkiRoOLAddin::TraceEvent(const char *name)
{
    TraceBegin(name);
    TraceEnd(name);
    return S_OK;
}

void CkiRoOLAddin::StopKeepAlive()
{
    if (!m_pKeepAlive)
        return;
    TraceBegin("Stop SP Keep Alive thread");
    // The thread is stopped before the controller is released and destroyed, so it cannot run on a
    // freed object. The reset also makes a later call return at the test above.
    m_pKeepAlive->StopSPKeepAliveThread();
    m_pKeepAlive->ReleaseSPKeepAlive();
    m_pKeepAlive.reset();
}

void CkiRoOLAddin::KillTimer()
{
    if (!m_timerId)
        return;
    // Windows does not remove a WM_TIMER message that is already queued when the timer is killed,
    // so the id leaves the table first and a late tick finds no add-in. The :: below is needed
    // because this method hides the Windows function of the same name.
    AddinTimerTable::Remove(m_timerId);
    if (m_hExplorerWnd)
        ::KillTimer(m_hExplorerWnd, m_timerId);
    m_hExplorerWnd = nullptr;
    m_timerId = 0;
}

void CkiRoOLAddin::DisconnectProxy()
{
    if (!m_spProxy)
        return;
    try {
        // The callback is cleared first, so that no event is sent to the add-in during the
        // disconnect. Exceptions are swallowed so that the release below still happens and none
        // escapes the destructor, which also calls this.
        m_spProxy->SetCallback(nullptr);
        m_spProxy->Disconnect();
    } catch (...) {
    }
    m_spProxy.Release();
}

SClassEntry kiRoOLAddinClass()
{
    return SClassEntry{CLSID_kiRoOLAddin, &CreateObject<CkiRoOLAddin>, false, nullptr};
}
