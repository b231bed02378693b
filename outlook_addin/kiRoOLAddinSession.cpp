// The explorer-side work of CkiRoOLAddin that belongs to no one control: the server's session state
// on both bars, the login button, the HTML page view (the server's pages, the web links and the
// logout page, shown through the web view of the "Telephony Toolbar" folder under the user's
// Contacts, which the explorer's close deletes only while it holds no item), the 2-second refresh
// timer that moves the focus so that Outlook repaints the bars (ItemWindowFocus.h), and the
// explorer's Close and Deactivate. The Close takes the explorer's sinks off the explorer they were
// advised on, whichever window is in front by then.

#include "outlook_addin/kiRoOLAddin.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTimerTable.h"
#include "outlook_addin/AddinTrace.h"

#include "core/Folders.h"
#include "core/ResourceLoader.h"

#include "platform/browser/WebBrowser.h"
#include "platform/com/ComQIPtr.h"
#include "platform/com/Variant.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/Focus.h"
#include "platform/win/Bstr.h"

#include <cstdlib>
#include <strings.h>

namespace {

constexpr UINT kHTMLFolderName = 10113;
constexpr const char *kEmpty = "EMPTY";

// How a control follows a session state.
enum class EFollow { Unchanged, Disabled, Enabled, AsConnected };

// What a session state does to the login button, the phone-number box, the Dial Contact pop-up,
// the login button's face (0: unchanged) and the call history button.
struct SSessionRow {
    ESPSessionState state;
    EFollow login, phoneNumber, dialContact;
    UINT loginFace;
    EFollow callHistory;
};

using F = EFollow;

// clang-format off
constexpr SSessionRow kSessionRows[] = {
    {SP_NOT_LOGGED_IN,       F::AsConnected, F::Disabled, F::Disabled,  155, F::Disabled},
    {SP_ATTEMPTING_LOGIN,    F::Disabled,    F::Disabled, F::Disabled,  0,   F::Disabled},
    {SP_ATTEMPTING_LOGOUT,   F::Disabled,    F::Disabled, F::Disabled,  0,   F::Disabled},
    {SP_LOGGED_IN,           F::AsConnected, F::Enabled,  F::Unchanged, 129, F::Unchanged},
    {SP_LOG_IN_ERROR,        F::AsConnected, F::Disabled, F::Disabled,  153, F::Disabled},
};
// clang-format on

// The row of the state; none for a relogin or an unknown state, which change nothing.
const SSessionRow *SessionRow(ESPSessionState state)
{
    for (const SSessionRow &row : kSessionRows)
        if (row.state == state)
            return &row;
    return nullptr;
}

void Follow(CommandBarControl *control, EFollow follow, bool connected)
{
    if (follow != EFollow::Unchanged)
        control->PutEnabled(follow == EFollow::Enabled || (follow == EFollow::AsConnected && connected));
}

// An address that starts with "www" (any case) is a web address without its scheme.
std::string WithScheme(std::string address)
{
    if (address.size() >= 3 && strncasecmp(address.c_str(), "www", 3) == 0)
        address.insert(0, "http://");
    return address;
}

HRESULT PutUrl(IHTMLDocument2 *document, const std::string &address)
{
    const _bstr_t url(address.c_str());
    return document->put_url(url);
}

} // namespace

HRESULT CkiRoOLAddin::OnSessionStateChanged(ESPSessionState state)
{
    if (!m_bConnected)
        return S_OK;
    TraceBegin("OnSessionStateChanged");
    if (m_nAddinState != kConnected) {
        TraceEnd("OnSessionStateChanged0");
        return S_OK;
    }
    if (state == m_eSessionState) {
        m_bRefreshPending = true;
        TraceEnd("OnSessionStateChanged3");
        return S_OK;
    }
    // Stored before asking: the server fires its whole state during the call, and that state
    // (the same one) must end above instead of asking again.
    m_eSessionState = state;
    try {
        AskServer(&IQXTBProxy2::RequestFullUpdate);
        if (!m_spLoginButton || !m_spPhoneNumberCombo || !m_spDialContactPopup) {
            TraceEnd("OnSessionStateChanged1");
            return S_OK;
        }
        if (!IsOutlookUIAvailable()) {
            TraceEnd("OnSessionStateChanged2");
            return S_OK;
        }
        ShowSessionState(state);
    } catch (const _com_error &error) {
        LogComError("OnSessionStateChanged", error);
    } catch (const SOutlookQuit &) {
        LogOutlookQuit("OnSessionStateChanged");
        TraceEnd("OnSessionStateChanged");
        return S_OK;
    }
    m_bRefreshPending = true;
    TraceEnd("OnSessionStateChanged3");
    return S_OK;
}

void CkiRoOLAddin::ShowSessionState(ESPSessionState state)
{
    if (const SSessionRow *row = SessionRow(state)) {
        Follow(m_spLoginButton, row->login, m_bConnected);
        Follow(m_spPhoneNumberCombo, row->phoneNumber, m_bConnected);
        Follow(m_spDialContactPopup, row->dialContact, m_bConnected);
        if (row->loginFace)
            m_faces->UpdateButtonIcon(m_spLoginButton, row->loginFace);
        Follow(m_spCallHistoryButton, row->callHistory, m_bConnected);
        if (state == SP_LOGGED_IN)
            ShowLoggedInUser();
    }

    SetLogButtonTooltip();
    if (m_spOptionsButton->GetState() != msoButtonDown)
        m_spOptionsButton->PutEnabled(true);
    const bool services = state == SP_LOGGED_IN && m_eServicesState == SP_LOGGED_IN;
    m_spServicesButton->PutEnabled(services);
    m_spSpeedDialButton->PutEnabled(services);
    m_spPersonalDirButton->PutEnabled(services);
    m_spGroupDirButton->PutEnabled(services);
    m_spSearchCombo->PutEnabled(services);
    EnableCallControlControls(false);
    if (IsFeatureAvailable(keSPFAOLDialContact))
        UpdateToolbars(m_spDialContactPopup, false);
    UpdateToolbars(m_spLoginButton, false);
}

// Logged in: the user's profile folder (where the server's pages go) and the Dial Contact buttons
// of the contact that is selected.
void CkiRoOLAddin::ShowLoggedInUser()
{
    BSTR name = nullptr;
    AskServer(&IQXTBProxy2::GetUserName, &name);
    const std::string user = BstrToUtf8(name);
    SysFreeString(name);
    if (!CreateProfileFolder(user))
        TraceInfo("OnSessionStateChanged", "No profile folder for the user's name");
    OnSelectionChange();
}

HRESULT CkiRoOLAddin::OnLoginButtonClick(IDispatch *, VARIANT_BOOL *)
{
    TraceBegin("OnLoginButtonClick");
    try {
        ForgetAllCalls();
        Logon();
    } catch (const _com_error &error) {
        LogComError("OnLoginButtonClick", error);
    } catch (const SOutlookQuit &) {
        LogOutlookQuit("OnLoginButtonClick");
    }
    TraceEnd("OnLoginButtonClick");
    return S_OK;
}

void CkiRoOLAddin::Logon()
{
    TraceBegin("Logon");
    switch (m_eSessionState) {
    case SP_NOT_LOGGED_IN:
    case SP_LOG_IN_ERROR:
        AskServer(&IQXTBProxy2::Login);
        break;
    case SP_LOGGED_IN:
        SearchMainFolder(GetConfFilePath("Default.htm"), false, true);
        AskServer(&IQXTBProxy2::Logout);
        break;
    default:
        break;
    }
    TraceEnd("Logon");
}

HRESULT CkiRoOLAddin::OnShowHTML(BSTR address)
{
    TraceBegin("OnShowHTML");
    // The view is cleared first, so that the page is loaded afresh even when its address is the
    // one shown.
    if (m_nOutlookVersion > 9)
        SetBrowserHtml("about:blank");
    SetBrowserHtml(BstrToUtf8(address));
    TraceEnd("OnShowHTML");
    return S_OK;
}

void CkiRoOLAddin::SetBrowserHtml(std::string address)
{
    TraceBegin("SetBrowserHtml");
    if (address.empty()) {
        TraceEnd("SetBrowserHtml0");
        return;
    }
    address = WithScheme(std::move(address));
    try {
        const CComPtr<_Explorer> explorer = m_spApplication ? m_spApplication->ActiveExplorer() : nullptr;
        if (!explorer) {
            // The page cannot be shown anywhere.
            TraceInfo("SetBrowserHTML", "Error obtaining active explorer");
            TraceEnd("SetBrowserHtml4");
            return;
        }
        if (m_nOutlookVersion < 10) {
            // Only a folder's home page can show a page.
            if (!m_spHTMLFolder) {
                TraceInfo("SetBrowserHTML", "Could not find HTML folder");
                TraceEnd("SetBrowserHtml1");
                return;
            }
            m_spHTMLFolder->PutWebViewURL(address.c_str());
            explorer->PutCurrentFolder(m_spHTMLFolder);
            TraceEnd("SetBrowserHtml2");
            return;
        }
        const auto showFolder = [&] {
            if (m_spHTMLFolder)
                explorer->PutCurrentFolder(m_spHTMLFolder);
            return explorer->GetHTMLDocument();
        };
        CComPtr<IDispatch> document = explorer->GetHTMLDocument();
        bool firstUse = false;
        if (!document) {
            document = showFolder();
            firstUse = true;
            if (!document) {
                TraceEnd("SetBrowserHtml3");
                return;
            }
        }
        if (FAILED(NavigateToURLHelper(document, address, firstUse))) {
            document = showFolder();
            if (!document || FAILED(NavigateToURLHelper(document, address, false))) {
                // The last resort: the folder's home page.
                if (m_spHTMLFolder) {
                    m_spHTMLFolder->PutWebViewURL(address.c_str());
                    explorer->PutCurrentFolder(m_spHTMLFolder);
                }
                TraceEnd("SetBrowserHtml5");
                return;
            }
        }
    } catch (const _com_error &error) {
        LogComError("SetBrowserHTML", error);
    }
    TraceEnd("SetBrowserHtml3");
}

HRESULT CkiRoOLAddin::NavigateToURLHelper(IDispatch *document, const std::string &address, bool firstUse)
{
    CComQIPtr<IHTMLDocument2> html(document);
    if (!html)
        return E_INVALIDARG;
    try {
        if (firstUse) {
            // The installation may show a page of its own first, for a while.
            const std::string delayPage = m_dataModel.GetLinkDelayWebpageURL();
            const int interval = m_dataModel.GetLinkDelayWebpageInterval();
            if (interval > 0 && delayPage != kEmpty) {
                PutUrl(html, delayPage);
                Sleep(static_cast<DWORD>(interval));
            }
        }
        SearchMainFolder(address, false, true);
        return PutUrl(html, address);
    } catch (...) {
        TraceDebug("NavigateToURLHelper", "Exception caught in put url");
        return E_FAIL;
    }
}

void CkiRoOLAddin::SearchMainFolder(const std::string &address, bool remove, bool setWebView)
{
    TraceBegin("SearchMainFolder");
    try {
        const CComPtr<_NameSpace> mapi = m_spApplication ? m_spApplication->GetNamespace("MAPI") : nullptr;
        const CComPtr<MAPIFolder> contacts = mapi ? mapi->GetDefaultFolder(olFolderContacts) : nullptr;
        if (!contacts) {
            TraceEnd("SearchMainFolder0");
            return;
        }
        const _bstr_t name(ResourceLoader::GetString(static_cast<int>(kHTMLFolderName)).c_str());
        const CComPtr<_Folders> folders = contacts->GetFolders();
        CComPtr<MAPIFolder> found;
        for (CComPtr<MAPIFolder> folder = folders->GetFirst(); folder && !found;
             folder = folders->GetNext()) {
            const _bstr_t folderName = folder->GetName();
            if (VarBstrCmp(folderName, name, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ)
                found = folder;
        }
        if (remove) {
            RemoveMainFolder(found);
        } else {
            m_spHTMLFolder = found;
            if (!found)
                m_spHTMLFolder = folders->Add(name, olFolderContacts);
            if (setWebView && m_spHTMLFolder) {
                m_spHTMLFolder->PutWebViewURL(address.c_str());
                m_spHTMLFolder->PutWebViewOn(true);
            }
        }
    } catch (const _com_error &error) {
        LogComError("SearchMainFolder", error);
    }
    TraceEnd("SearchMainFolder");
}

// Only the folder of the add-in's name goes, and only while it holds nothing: a user's own folder
// of that name keeps its contacts.
void CkiRoOLAddin::RemoveMainFolder(MAPIFolder *found)
{
    if (!found) {
        TraceInfo("SearchMainFolder", "No HTML folder to delete");
        return;
    }
    if (found->GetItems()->GetCount() > 0) {
        TraceInfo("SearchMainFolder", "The HTML folder holds items: it stays");
        return;
    }
    found->DeleteFolder();
}

HRESULT CkiRoOLAddin::OnLogoButtonClick(IDispatch *control, VARIANT_BOOL *)
{
    TraceBegin("OnLogoButtonClick");
    try {
        CComQIPtr<_CommandBarButton> button(control);
        const std::string tag = button ? BstrToUtf8(button->GetTag()) : std::string();
        if (!tag.empty()) {
            // The tags are "<n>: WebPageURL", link n from 0; the addresses are numbered from 1.
            const int link = std::atoi(tag.c_str());
            SetBrowserHtml(m_dataModel.GetLinkWebpageURL(link));
        }
    } catch (const _com_error &error) {
        LogComError("OnLogoButtonClick", error);
    }
    TraceEnd("OnLogoButtonClick");
    return S_OK;
}

void CkiRoOLAddin::TimerCallBack2(HWND, UINT, UINT_PTR id, DWORD)
{
    CkiRoOLAddin *addin = AddinTimerTable::Find(id);
    if (!addin) {
        TraceEnd("TimerCallBack2");
        return;
    }
    TraceDebug("TimerCallBack2", "Tick");
    if (!addin->m_bRefreshPending)
        return;
    addin->m_bRefreshPending = false;
    addin->SetFocusToUpdate();
}

// Outlook repaints the bars when the explorer window takes the focus; an inspector that was in
// front gets it back from a short thread.
void CkiRoOLAddin::SetFocusToUpdate()
{
    TraceBegin("SetFocusToUpdate");
    try {
        const HWND foreground = GetForegroundWindow();
        m_spActiveInspector = m_spApplication ? m_spApplication->ActiveInspector() : nullptr;
        HWND inspectorWindow = nullptr;
        if (CComQIPtr<IOleWindow> window{m_spActiveInspector.p()})
            window->GetWindow(&inspectorWindow);
        const bool inspectorInFront = inspectorWindow && inspectorWindow == foreground;
        if (m_hExplorerWnd) {
            SetFocus(m_hExplorerWnd);
            if (inspectorInFront)
                m_dwFocusThreadId = m_inspectorFocus.Start(inspectorWindow);
        }
    } catch (const _com_error &error) {
        LogComError("SetFocusToUpdate", error);
    }
    TraceEnd("SetFocusToUpdate");
}

HRESULT CkiRoOLAddin::OnExplorerClose()
{
    TraceBegin("OnExplorerClose");
    // Outlook below version 10 reports no inspector's close once its explorer goes.
    if (m_nOutlookVersion < 10)
        OnInspectorClosed();
    SearchMainFolder("anything", true, false);
    m_spHTMLFolder.Release();
    // The connections are taken off the explorer they were made on, the one closing, whichever
    // window is in front now.
    if (m_explorerSinks.Count() == 0) {
        TraceInfo("OnExplorerClose", "Got the explorer close event but no explorer object active");
        TraceEnd("OnExplorerClose0");
        return S_OK;
    }
    m_explorerSinks.UnadviseAll();
    TraceInfo("OnExplorerClose", "DispEventUnadvise for explorer");
    TraceInfo("OnExplorerClose", "SP Explorer released");
    TraceEnd("OnExplorerClose1");
    return S_OK;
}

HRESULT CkiRoOLAddin::OnExplorerDeactivate()
{
    TraceBegin("OnExplorerDeactivate");
    try {
        m_spExplorers.Release();
        m_spExplorers = m_spApplication ? m_spApplication->GetExplorers() : nullptr;
        const std::string servicesName = ResourceLoader::GetString(static_cast<int>(kServicesBarName));
        const std::string callControlName = ResourceLoader::GetString(static_cast<int>(kCallControlBarName));
        bool servicesFound = false, callControlFound = false;
        const LONG explorers = m_spExplorers ? m_spExplorers->GetCount() : 0;
        for (LONG index = 1; index <= explorers && !(servicesFound && callControlFound); ++index) {
            CComQIPtr<CommandBars> bars(m_spExplorers->Item(index)->GetCommandBars().p());
            const LONG count = bars ? bars->GetCount() : 0;
            for (LONG at = 1; at <= count && !(servicesFound && callControlFound); ++at) {
                const CComPtr<CommandBar> bar = bars->GetItem(at);
                const std::string name = BstrToUtf8(bar->GetName());
                if (!servicesFound && name == servicesName) {
                    servicesFound = true;
                    SaveBarOnDeactivate(bar, true);
                } else if (!callControlFound && name == callControlName) {
                    callControlFound = true;
                    SaveBarOnDeactivate(bar, false);
                }
            }
        }
    } catch (const _com_error &error) {
        LogComError("OnExplorerDeactivate", error);
    }
    TraceEnd("OnExplorerDeactivate");
    return S_OK;
}

void CkiRoOLAddin::SaveBarOnDeactivate(CommandBar *bar, bool services)
{
    m_placement.SaveToolbarPosition(bar, services ? OL_TOOLBAR_SERVICES : OL_TOOLBAR_CALL_CONTROL);
    m_placement.SetToolbarVisibility(services ? CToolbarPlacement::kServicesVisibility
                                              : CToolbarPlacement::kCallControlVisibility,
                                     bar->GetVisible());
}
