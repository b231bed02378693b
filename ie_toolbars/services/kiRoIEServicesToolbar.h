#pragma once
// CkiRoIEServicesToolbar: the services toolbar that the services band shows in the browser's
// rebar. Its construction opens the library's log and loads the settings; CreateToolbar loads the
// language file and makes the window (control id 99). Once the posted creation message arrives,
// ConnectToolbar connects the proxy to the server process and builds the buttons of the features
// the server shows, the profile, search, dial and hidden lines boxes and the links menu, then
// starts the 5-second keep-alive and lets the server's events in. The set of controls is fixed
// from then on: a toolbar built while the server could not be reached keeps only log-in, options
// and services.
//
// Sources: kiRoIEServicesToolbar.cpp (construction, building, commands, drawing, keys) and
// kiRoIEServicesToolbarBoxes.cpp (the boxes' lists, the dial edit's procedure, the links menu) and
// kiRoIEServicesToolbarPortal.cpp (the portal log-in and its worker).
// Everything runs on the thread of the browser window that owns the toolbar.

#include "ie_toolbars/common/BrowserEventSink.h"
#include "ie_toolbars/common/DialComboBox.h"
#include "ie_toolbars/common/DialEditSubclass.h"
#include "ie_toolbars/common/LibraryToolbar.h"
#include "ie_toolbars/common/LinesComboBox.h"
#include "ie_toolbars/common/QXTBProxy.h"
#include "ie_toolbars/common/SearchComboBox.h"

#include "clients/IQX_SP_Events.h"

#include "platform/ui/Menu.h"

#include <string>

class CkiRoIEServicesToolbar final : public CLibraryToolbar, public IQX_SP_Events, public ISearchBoxOwner {
public:
    static constexpr UINT kToolbarId = 99;
    static constexpr UINT kSearchBoxId = 2023;
    static constexpr UINT kDialBoxId = 2013;
    static constexpr UINT kProfileBoxId = 2016;
    static constexpr UINT kLinesBoxId = 2103;
    static constexpr UINT kKeepAliveTimer = 1999;
    static constexpr UINT kKeepAliveMilliseconds = 5000;
    static constexpr int kProfileCount = 5;
    static constexpr int kPortalLoginButton = 2101;
    // The Anywhere menu: ten locations, then "Configure...".
    static constexpr UINT kFirstAnywhereItem = 3020;
    static constexpr int kAnywhereLocations = 10;
    static constexpr UINT kAnywhereConfigureItem = 3030;
    // The longest search text sent, in bytes.
    static constexpr std::size_t kMaxSearchText = 255;

    CkiRoIEServicesToolbar();
    ~CkiRoIEServicesToolbar() override;

    // Loads the language file and makes the (hidden) window inside `parent`; FALSE when no window
    // was made.
    BOOL CreateToolbar(CWnd *parent, const RECT &rect);
    void ConnectToolbar() override;
    // The keys the browser offers the band: the focused box's answer, else S_FALSE.
    virtual HRESULT TranslateAcceleratorIO(MSG *message);
    void OnDialNumberEntered(int controlId) override;
    void OnSearchTextEntered(int controlId) override;

    void Logon();
    // Button 2101: posts the portal's log-in form in this window's browser through a worker.
    void WebPortalLogin();
    // The portal log-in's worker: takes over its job, enables 2101 again when done; returns 0.
    static DWORD WebPortalLoginThreadProc(LPVOID job);
    void ResetSearchBox();
    void ResetDialBox();
    void SetupRecentSearchList();
    void SetupRecentDialList();
    void GetCurrentCalls();

    CSearchComboBox &SearchBox() { return m_searchBox; }
    CDialComboBox &DialBox() { return m_dialBox; }
    CComboBox &ProfileBox() { return m_profileBox; }
    CLinesComboBox &LinesBox() { return m_linesBox; }
    HMENU LinksMenu() const { return m_linksMenu.GetSafeHmenu(); }
    HMENU AnywhereMenu() const { return m_anywhereMenu.GetSafeHmenu(); }
    // The five profile names the toolbars of the process share.
    static std::string ProfileName(int profile);

    // The browser events this toolbar follows.
    static CBrowserEventSink<CkiRoIEServicesToolbar>::Map BrowserEventMap()
    {
        return CBrowserEventSink<CkiRoIEServicesToolbar>::ServicesMap();
    }
    void OnNavigateComplete(IDispatch *, const std::string &url);
    // The profile box is drawn again.
    void OnWindowStateChanged(DWORD, DWORD);

    // IQX_SP_Events (kiRoIEServicesToolbarEvents.cpp): what each server event changes on the toolbar.
    // An event that comes while the window does not exist changes nothing but the lines box object.
    HRESULT OnAddVCard(BSTR, BSTR, BSTR) override { return S_OK; }
    HRESULT OnOptionsDialogVisible(bool visible) override;
    HRESULT OnServicesDialogVisible(bool visible) override;
    HRESULT OnSessionStateChanged(ESPSessionState state) override;
    HRESULT OnServiceStateChanged(ESPSessionState state) override;
    HRESULT OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR number,
                               LONG personality) override;
    HRESULT OnTelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name, BSTR number) override;
    HRESULT OnTelephonyRemoveCall(BSTR callId) override;
    HRESULT OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold) override;
    HRESULT OnTelephonyClearSwitchboard() override;
    HRESULT OnTelephonyUpdateTransferTarget(BSTR) override { return S_OK; }
    HRESULT OnShowHTML(BSTR url) override;
    HRESULT OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state) override;
    HRESULT OnTarvexConfigChanged(ESPServiceState state, LONG profile) override;
    HRESULT OnUpdateProfileDetails(LONG, LONG) override { return Traced("OnUpdateProfileDetails"); }
    // The event's array belongs to the caller: it is read, never freed.
    HRESULT OnRefreshSearchMRU(SAFEARRAY *list) override;
    HRESULT OnRefreshDialMRU(SAFEARRAY *list) override;
    HRESULT OnLinesBoxSelectionChange(BSTR) override { return S_OK; }
    HRESULT OnTelephonyUpdateVoiceMail(VARIANT_BOOL, VARIANT_BOOL) override { return S_OK; }

    // The buttons and boxes that follow the session and services states ("ready": both logged in).
    void UpdateIconState();
    // Enables the conference button when the calls of the lines box can be joined.
    void EnableCallControlControls();
    // Marks the lines box's calls that the server lists in the conference; how many it lists.
    int UpdateInConference();

    // The Anywhere menu: the server's locations (the first ten), then "Configure...".
    void BuildAnywhereMenu();
    void ClearAnywhereMenu();
    void OnAnywhereMenuCommand(UINT id);

    // The image of the log-in button for logged in (0), a log-in error (1) and logged out (2).
    int LoginImage(int which) const { return m_loginImages[which]; }
    LONG DisplayCookie() const { return m_displayCookie; }
    // The last session state the server reported.
    ESPSessionState SessionState() const { return m_sessionState; }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The Begin and End trace lines.
    HRESULT Traced(const char *operation) const;

    // ConnectToolbar's steps.
    void ConnectProxy();
    void MakeBoxFont();
    // The five profile names (strings 10064 to 10068), written again for the whole process.
    void LoadProfileNames();
    void AddButtons();
    void MakeLinesBox();
    void LoadLoginImages();
    void MakeProfileBox();
    void MakeLinksMenu();
    // Makes an edit box over its placeholder when its feature is shown (else hidden, with an empty
    // rectangle) and gives it its hint; the box's width, 0 when hidden.
    WORD MakeEditBox(CHintComboBox &box, UINT id, UINT placeholder, ESPFeatureAvailability feature,
                     UINT hint);
    void MakeSearchBox();
    void MakeDialBox();
    void ShowBandAgain();
    void AddDialMenuEntry();

    // An image file of the conf folder added to the bitmaps; -1 when missing or not loading.
    int AddConfImage(const std::string &name);
    // Fills the box from the server's list when the feature is shown (`get` asks for the list).
    void SetupRecentList(CHintComboBox &box, ESPFeatureAvailability feature,
                         HRESULT (IQXTBProxy::*get)(SAFEARRAY **));
    // Resets a box to its hint, selected, when its feature is shown.
    void ResetBox(CHintComboBox &box, ESPFeatureAvailability feature);

    // The boxes' picks and Enter: a search, a number dialled, a profile chosen.
    void OnSelchangeSearchText();
    void OnSelchangeDialText();
    void OnSelchangeTarvek();
    // Refills an edit box from an event's list; an array of anything but texts changes nothing.
    void RefreshRecentList(CHintComboBox &box, ESPFeatureAvailability feature, SAFEARRAY *list,
                           const char *operation);
    // Shows the profile of that number (0-4) in the profile box and on its placeholder.
    void ShowProfile(const std::string &name);
    // Sets a button's state when it can be read and differs.
    void SetStateIfChanged(int command, UINT state);
    // Sets or clears the checked bit of a button, keeping the rest of its state.
    void SetChecked(int command, bool checked);
    // A dialog of the server shown or hidden: its button's check mark follows.
    HRESULT ShowDialogCheck(const char *operation, int command, bool visible);
    // Whether the conference can be started from the calls of the lines box.
    bool CanConference(int inConference) const;
    // The tooltips (kiRoIEServicesToolbarTips.cpp): TTN_NEEDTEXTA and TTN_NEEDTEXTW.
    LRESULT OnToolbarNeedText(NMHDR *header);
    LRESULT OnToolbarNeedTextW(NMHDR *header);
    // The tooltip of a button, "" when it has none; `wideId` gets the string id the wide
    // notification answers with instead (0 for none).
    std::string TooltipText(UINT command, bool wide, UINT &wideId);
    std::string LoginTooltip();

    void OnCommandReflect(UINT command) override;
    BOOL OnEraseBkgnd(HDC dc);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    // The links and Anywhere buttons' menus, under the button.
    bool OnDropDownClicked(const NMTOOLBAR &notice) override;
    void OnWebPageClicked(UINT id);

    CSearchComboBox m_searchBox;
    CDialComboBox m_dialBox;
    CLinesComboBox m_linesBox;
    bool m_threeWayCall = false;
    bool m_nWayCall = false;
    ESPSessionState m_sessionState = SP_NOT_LOGGED_IN;
    ESPSessionState m_servicesState = SP_NOT_LOGGED_IN;
    CFont m_boxFont;
    CComboBox m_profileBox;
    int m_loginImages[3] = {-1, -1, -1}; // logged in, log-in error, logged out
    CMenu m_anywhereMenu;
    CMenu m_linksMenu;
    WORD m_searchWidth = 0;
    WORD m_profileWidth = 0;
    WORD m_dialWidth = 0;
    CDialEditSubclass m_dialEdit;
};
