#pragma once
// CkiRoOLAddin (coclass kiRoOLAddin): the object Outlook creates on its main thread when it loads
// the add-in. Its construction makes the installation folder the process's, loads the language,
// the settings and the log; OnConnection connects the proxy to the server process, builds the
// add-in's part of Outlook's window, sets the proxy's event target and asks for the server's whole
// state; Outlook's Quit (OnApplicationQuit) takes it all down again. The destruction cleans up
// whatever is still up, so an add-in disconnected without Quit, or whose connection failed,
// leaves no timer, sink or proxy aimed at it.
//
// The server's events arrive through IQX_SP_Events on the main thread. The keep-alive controller
// pings the server through the proxy from a thread of its own. The 2-second timer on the
// explorer's window carries the add-in's id in the process's table of live add-ins.

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinSinks.h"
#include "outlook_addin/ButtonFaces.h"
#include "outlook_addin/Call.h"
#include "outlook_addin/HtmlViewDocument.h"
#include "outlook_addin/IkiRoOLAddin.h"
#include "outlook_addin/ItemWindowFocus.h"
#include "outlook_addin/QXTBProxy2.h"
#include "outlook_addin/SPKeepAlive.h"
#include "outlook_addin/ToolbarPlacement.h"

#include "clients/IQX_SP_Events.h"
#include "core/ApplicationDataModel.h"

#include "platform/browser/SiteInterfaces.h"
#include "platform/com/SupportErrorInfo.h"
#include "platform/office/Extensibility.h"
#include "platform/office/Ribbon.h"
#include "platform/outlook/OutlookObjectModel.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct IHTMLDocument2;

class CkiRoOLAddin final
    : public CComObjectRoot<IDispatchImpl<IkiRoOLAddin>, IDispatchImpl<_IDTExtensibility2>,
                            IDispatchImpl<IRibbonExtensibility>, IObjectWithSite, ISupportErrorInfo>,
      public IQX_SP_Events {
public:
    // The add-in's state: 0 after construction, 1 once it asked for the full update, 2 once
    // Outlook quits.
    enum EAddinState { kConstructed = 0, kConnected = 1, kQuitting = 2 };

    CkiRoOLAddin();
    ~CkiRoOLAddin() override;

    // _IDTExtensibility2
    HRESULT OnConnection(IDispatch *application, ext_ConnectMode mode, IDispatch *addInInstance,
                         SAFEARRAY **custom) override;
    HRESULT OnDisconnection(ext_DisconnectMode mode, SAFEARRAY **custom) override;
    HRESULT OnAddInsUpdate(SAFEARRAY **custom) override;
    HRESULT OnStartupComplete(SAFEARRAY **custom) override;
    HRESULT OnBeginShutdown(SAFEARRAY **custom) override;

    // IObjectWithSite: no site is kept.
    HRESULT SetSite(IUnknown *site) override;
    HRESULT GetSite(REFIID riid, void **site) override;

    // ISupportErrorInfo: S_OK for IkiRoOLAddin only.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IRibbonExtensibility: the contact inspector's tab, once per contact inspector opening
    // (kiRoOLAddinRibbon.cpp).
    HRESULT GetCustomUI(BSTR ribbonId, BSTR *ribbonXml) override;

    // IkiRoOLAddin: the ribbon's callbacks.
    HRESULT DialHome(IDispatch *RibbonControl) override;
    HRESULT DialBusiness(IDispatch *RibbonControl) override;
    HRESULT DialMobile(IDispatch *RibbonControl) override;
    HRESULT Ribbon_OnLoad(IDispatch *pRibbonUI) override;
    HRESULT GetEnabledHome(IDispatch *pRibbonControl, VARIANT_BOOL *pvarfEnabled) override;
    HRESULT GetEnabledBusiness(IDispatch *pRibbonControl, VARIANT_BOOL *pvarfEnabled) override;
    HRESULT GetEnabledMobile(IDispatch *pRibbonControl, VARIANT_BOOL *pvarfEnabled) override;
    HRESULT GetImageHome(IDispatch *pRibbonControl, IDispatch **ppdispImage) override;
    HRESULT GetImageBusiness(IDispatch *pRibbonControl, IDispatch **ppdispImage) override;
    HRESULT GetImageMobile(IDispatch *pRibbonControl, IDispatch **ppdispImage) override;

    // IQX_SP_Events: the server's events, on the main thread, each run between its begin and end
    // traces (AddinHandler.h); the transfer target and the profile details only trace.
    HRESULT OnAddVCard(BSTR countryCode, BSTR number, BSTR name) override;
    HRESULT OnOptionsDialogVisible(bool visible) override;
    HRESULT OnServicesDialogVisible(bool visible) override;
    HRESULT OnSessionStateChanged(ESPSessionState state) override;
    HRESULT OnServiceStateChanged(ESPSessionState state) override;
    HRESULT OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber,
                               LONG personality) override;
    HRESULT OnTelephonyUpdateCall(BSTR callId, ESPCallState newState, BSTR newName,
                                  BSTR newPhoneNumber) override;
    HRESULT OnTelephonyRemoveCall(BSTR callId) override;
    HRESULT OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold) override;
    HRESULT OnTelephonyClearSwitchboard() override;
    HRESULT OnTelephonyUpdateTransferTarget(BSTR transferTarget) override;
    HRESULT OnShowHTML(BSTR address) override;
    HRESULT OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state) override;
    HRESULT OnTarvexConfigChanged(ESPServiceState state, LONG profile) override;
    HRESULT OnUpdateProfileDetails(LONG first, LONG second) override;
    HRESULT OnRefreshSearchMRU(SAFEARRAY *searchHistory) override;
    HRESULT OnRefreshDialMRU(SAFEARRAY *dialHistory) override;
    HRESULT OnLinesBoxSelectionChange(BSTR callId) override;
    HRESULT OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive) override;

    // Outlook's Quit (sink 44): takes the add-in down.
    HRESULT OnApplicationQuit();
    // The text of string `id` in the user's language (the caller frees it): from the server for
    // another language than "en_US", else, or when the server call failed, from the library's
    // own table (null for an id it lacks); "" from a proxy that is not connected.
    BSTR LoadLocalizedString(UINT id);

    // The 2-second timer's procedure; a tick for an add-in that went finds nothing.
    static void TimerCallBack2(HWND window, UINT message, UINT_PTR id, DWORD time);

    // The Tarvex profile names, index 0 to 4, as the profile drop-down lists them (loaded by the
    // bars' construction; shared by every add-in of the process).
    static const std::array<std::string, 5> &TarvexProfileNames();

    // A contact inspector served with the Dial Contact bar (ContactWindowRecord.h), and how a kind of
    // the contact's numbers is dialled.
    struct SContactInspector;
    struct SNumberKind;
    // A read mail inspector served with the "&Dial" item of its context menu (MailWindowRecord.h).
    struct SMailInspector;

private:
    struct SControlRow;
    using ClickHandler = HRESULT (CkiRoOLAddin::*)(IDispatch *, VARIANT_BOOL *);
    using ChangeHandler = HRESULT (CkiRoOLAddin::*)(IDispatch *);
    using PlainHandler = HRESULT (CkiRoOLAddin::*)();

    // The string ids of the explorer's two bars' names.
    static constexpr UINT kServicesBarName = 10111;
    static constexpr UINT kCallControlBarName = 10112;

    bool IsOutlookUIAvailable();

    // AddToolbarButtons, with a COM error it raised logged as its failure.
    bool BuildBars();
    // The bars (kiRoOLAddinBars.cpp): both bars with their controls, faces, lists and sinks, and
    // the keep-alive thread; false without the explorer's command bars. Raises _com_error.
    bool AddToolbarButtons();
    void LoadTexts();
    void AddServicesBar(CommandBars *bars);
    void AddCallControlBar(CommandBars *bars);
    static std::span<const SControlRow> ServicesRows();
    static std::span<const SControlRow> CallControlRows();
    static std::span<const SControlRow> DialContactRows();
    void AddControls(CommandBarControls *controls, std::span<const SControlRow> rows);
    void ConfigureControl(const SControlRow &row);
    void FillSearchCombo();
    void FillProfileCombo();
    void FillPhoneNumberCombo();
    void AddWebLinks();
    void AdviseServicesBarAndWindows(_Explorer *explorer);
    void AdviseCallControlBar();
    HRESULT AdviseClick(UINT sinkId, _CommandBarButton *button, ClickHandler handler,
                     CAddinSinks::ELife life = CAddinSinks::ELife::UntilQuit);
    void AdviseChange(UINT sinkId, _CommandBarComboBox *box, ChangeHandler handler);
    template <DISPID dispid> void AdviseExplorer(UINT sinkId, _Explorer *explorer, PlainHandler handler);
    bool IsFeatureAvailable(LONG feature) const;
    // Shows a control's new state at once (ToolbarUpdate.h).
    void UpdateToolbars(CommandBarControl *control, bool setFocus);

    // The login button's tooltip: the logged-in or the log-in text, with the user's name from the
    // server when it gives one (kiRoOLAddinServices.cpp).
    void SetLogButtonTooltip();

    // The handlers of the bars' controls and of Outlook's windows, each run as AddinHandler.h says
    // (the caller-ID blocking button, never shown, only traces).
    HRESULT OnLoginButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnOptionButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnServiceButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnRemoteOfficeButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnCLIDBButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnSRButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnCFAButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnCFBButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnCFNAButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnDNDButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnCallHistoryButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnSpeedDialButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnDirectoryButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnGroupDirectoryButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnLogoButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnCallButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnCCButtonClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT OnTarvekChange(IDispatch *box);
    HRESULT OnSearchContactsChange(IDispatch *box);
    HRESULT OnDialChange(IDispatch *box);
    HRESULT OnLinesChange(IDispatch *box);
    HRESULT OnNewInspector(IDispatch *inspector);
    HRESULT OnSelectionChange();
    HRESULT OnExplorerActivate();
    HRESULT OnExplorerFolderSwitch();
    HRESULT OnExplorerDeactivate();
    HRESULT OnExplorerClose();
    HRESULT OnUpdateCommandBars();

    // The services bar's actions and the server's state on it (kiRoOLAddinServices.cpp).
    HRESULT OnAnywhereItemClick(IDispatch *button, VARIANT_BOOL *cancelDefault);
    HRESULT ToggleService(const char *handler, ESPModifyServices service);
    HRESULT RequestFromServer(const char *handler, HRESULT (IQXTBProxy2::*request)());
    HRESULT OnHistoryBoxChange(const char *handler, IDispatch *box, bool trimmed, UINT placeholder,
                               HRESULT (IQXTBProxy2::*send)(BSTR));
    HRESULT ShowDialogVisible(const char *handler, _CommandBarButton *button, bool visible);
    HRESULT RefillHistoryBox(const char *handler, _CommandBarComboBox *box, SAFEARRAY *list, UINT placeholder);
    void UpdateAnywhereMenu();
    void ClearAnywhereMenu();
    void BuildAnywhereMenu();
    void AddAnywhereItem(std::size_t slot, const _bstr_t &caption, bool down);

    // The call-control bar: the call list mirrored by the lines drop-down, the buttons' rules and
    // the call actions (kiRoOLAddinCalls.cpp). A call is held by shared ownership wherever a
    // handler keeps it across a server call, during which the server's next event may remove it.
    using CallPtr = std::shared_ptr<CCall>;
    void FillLinesCombo();
    _bstr_t GetCallDisplayText(const CCall *call) const;
    void UpdateLinesBox(bool enable, LONG index);
    bool IsPlaceholder(const _bstr_t &item) const;
    int UpdateConferenceFlags();
    CallPtr GetSelectedCall();
    std::string GetActiveCallId(LONG position);
    std::string GetCallNameById(const std::string &callId) const;
    bool IsCallInList(const std::string &callId) const;
    std::optional<std::size_t> FindCall(const std::string &callId) const;
    std::string TransferPartnerOf(const CCall &call);
    void EnableCallControlControls(bool focus);
    void ApplyEnablingRules(bool focus);
    void ApplyLoggedInRules();
    bool ConferenceAllowed(int conferenceCalls) const;
    bool TwoConnectedCalls() const;
    void SetTransferTooltip();
    void SendCallAction(const std::string &tag, const CallPtr &selected);
    bool RewriteLinesItem(std::size_t position, const _bstr_t &text);
    void SetVoiceMailTooltip(UINT text);
    void RedrawCallControlBar(CommandBarControl *preferred, bool focus);
    // Empties the call list and, when it held calls, the lines drop-down (before a log-in or out).
    void ForgetAllCalls();
    // The ribbon and the contact inspectors' Dial Contact bars (kiRoOLAddinRibbon.cpp,
    // kiRoOLAddinItemWindows.cpp). The dialling reads the contact of `inspector`, or of the active
    // inspector when none is given.
    HRESULT GetDialEnabled(const char *name, VARIANT_BOOL *enabled);
    HRESULT GetPngImage(UINT resourceId, IDispatch **picture);
    CComPtr<_ContactItem> GetContactFromInspector(_Inspector *inspector = nullptr);
    void CallBusiness(_Inspector *inspector = nullptr);
    void CallHome(_Inspector *inspector = nullptr);
    void CallMobile(_Inspector *inspector = nullptr);
    void CallNumber(const SNumberKind &kind, _Inspector *inspector);
    void ShowNoNumberBox(UINT textId);
    // OnNewInspector's work: its end label.
    int ServeNewInspector(IDispatch *opened);
    int AddDialContactBar(_Inspector *inspector);
    bool AddDialContactControls(CommandBarControls *controls, SContactInspector &record);
    HRESULT OnInspectorActivate(SContactInspector &record);
    // The record of the inspector that is closing (none: only the records of inspectors that give
    // no current item any more go).
    HRESULT OnInspectorClosed(SContactInspector *closing = nullptr, SMailInspector *closingMail = nullptr);
    void DropContactInspector(SContactInspector &record);
    HRESULT OnCallBusinessButtonClick(SContactInspector &record);
    HRESULT OnCallHomeButtonClick(SContactInspector &record);
    HRESULT OnCallMobileButtonClick(SContactInspector &record);
    HRESULT DialFromBar(const char *name, void (CkiRoOLAddin::*call)(_Inspector *), SContactInspector &record);
    // Read mail inspectors (kiRoOLAddinDialItems.cpp): served, dropped at their own Close, and
    // the first whose inspector shows no item any more dropped at any inspector's close.
    void ServeReadMailInspector(_Inspector *inspector, IDispatch *item);
    void DropClosedMailInspector();

    // The Dial Contact pop-up and its buttons following the explorer's selection, and the contact
    // the server asks to create (kiRoOLAddinSelection.cpp, kiRoOLAddinVCard.cpp): each gives its
    // handler's end.
    std::string FollowSelection();
    void ShowContactNumbers(_ContactItem *contact);
    std::string AddVCardContact(BSTR number, BSTR name);

    // The session's state on the bars, the login button, the HTML page view, the refresh timer's
    // focus move and the explorer's upkeep (kiRoOLAddinSession.cpp).
    void ShowSessionState(ESPSessionState state);
    void ShowLoggedInUser();
    void Logon();
    // Shows an address in the active explorer, in the HTML folder's web view.
    void SetBrowserHtml(std::string address);
    HRESULT NavigateToURLHelper(IDispatch *document, const std::string &address, bool firstUse);
    // Finds (or creates) the HTML folder and gives it the address as its web view, or with
    // `remove` deletes it.
    void SearchMainFolder(const std::string &address, bool remove, bool setWebView);
    void RemoveMainFolder(MAPIFolder *found);
    void SetFocusToUpdate();
    void SaveBarOnDeactivate(CommandBar *bar, bool services);

    HRESULT TraceEvent(const char *name);
    void StopKeepAlive();
    void KillTimer();
    void DisconnectProxy();

    // The handlers' calls to the server. The call holds the proxy itself: Outlook's Quit, served
    // while the server answers, lets the add-in's hold go (and Outlook's hold on the add-in, which
    // each event keeps meanwhile). Once Outlook quit during the call, the outputs the server handed
    // over are freed and SOutlookQuit (AddinHandler.h) stops the handler; S_FALSE without a proxy.
    template <class... P, class... A> HRESULT AskServer(HRESULT (IQXTBProxy2::*method)(P...), A &&...args)
    {
        const CComPtr<CQXTBProxy2> proxy = m_spProxy;
        const HRESULT hr = proxy ? (proxy.p()->*method)(std::forward<A>(args)...) : S_FALSE;
        if (m_nAddinState == kQuitting) {
            (FreeServerOutput(args), ...);
            throw SOutlookQuit{};
        }
        return hr;
    }

    CComPtr<_Application> m_spApplication;
    bool m_bUIAvailable = false;
    int m_nOutlookVersion = 0;
    CComPtr<CQXTBProxy2> m_spProxy;
    bool m_bConnected = false;
    bool m_bHyperlinkWarningSet = false;
    std::unique_ptr<CSPKeepAlive> m_pKeepAlive;
    // The add-in carries the store's older build: its version check keeps the settings of a user
    // whose version is the add-in's own (18.0.77) or newer, where this release's would reset them.
    CApplicationDataModel m_dataModel{EStoreBuild::OutlookAddIn};
    HINSTANCE m_hLanguageModule = nullptr;
    HWND m_hExplorerWnd = nullptr;
    UINT_PTR m_timerId = 0;
    CConfigData m_config;
    CToolbarPlacement m_placement{m_dataModel};
    std::unique_ptr<CButtonFaces> m_faces;
    CAddinSinks m_sinks;
    // The sinks of the explorer that was in front at connection: they go when it closes.
    CAddinSinks m_explorerSinks;

    // The explorer's bars and the add-in's controls on them.
    CComPtr<CommandBars> m_spCmdBars;
    CComPtr<_Inspectors> m_spInspectors;
    CComPtr<_Explorers> m_spExplorers;
    CComPtr<CommandBar> m_spServicesBar;
    CComPtr<CommandBar> m_spCallControlBar;
    CComPtr<_CommandBarButton> m_spLoginButton, m_spOptionsButton, m_spServicesButton;
    CComPtr<CommandBarPopup> m_spAnywherePopup;
    CComPtr<_CommandBarButton> m_spRemoteOfficeButton, m_spSimRingButton;
    CComPtr<_CommandBarComboBox> m_spTarvexCombo;
    CComPtr<_CommandBarButton> m_spCLIDBButton, m_spCFAButton, m_spCFNAButton, m_spCFBButton, m_spDNDButton;
    CComPtr<_CommandBarButton> m_spSpeedDialButton, m_spCallHistoryButton, m_spPersonalDirButton,
        m_spGroupDirButton;
    CComPtr<_CommandBarComboBox> m_spSearchCombo;
    CComPtr<CommandBarPopup> m_spLinksPopup;
    std::array<CComPtr<_CommandBarButton>, 10> m_spLinkButtons;
    CComPtr<CommandBarPopup> m_spDialContactPopup;
    CComPtr<_CommandBarButton> m_spDialBusinessButton, m_spDialHomeButton, m_spDialMobileButton;
    CComPtr<_CommandBarComboBox> m_spPhoneNumberCombo;
    CComPtr<_CommandBarButton> m_spAnswerButton, m_spHoldButton, m_spVMTransferButton, m_spTransferButton,
        m_spConferenceButton, m_spEndButton;
    CComPtr<_CommandBarComboBox> m_spLinesCombo;

    // Texts of the call-control bar's handlers: the lines drop-down's placeholder, the names of the
    // nine call states and the conference's.
    _bstr_t m_bstrNoCalls;
    std::array<_bstr_t, 9> m_bstrStateNames;
    _bstr_t m_bstrConference;

    // The current calls in the order they came, and the selected line as the server last said.
    std::vector<CallPtr> m_callList;
    _bstr_t m_bstrSelectedCallId;
    // A change of the calls that arrives while the buttons' rules run (the server is asked for the
    // active calls) runs the rules again afterwards, never inside them.
    bool m_bEnablingControls = false;
    bool m_bEnableAgain = false;
    bool m_bEnableFocus = false;

    // The server's state as the services bar follows it.
    ESPSessionState m_eSessionState = SP_NOT_LOGGED_IN;
    ESPSessionState m_eServicesState = SP_NOT_LOGGED_IN;
    bool m_bRefreshPending = false;
    bool m_bThreeWayActive = false;
    bool m_bNWayActive = false;
    // The Anywhere pop-up's items, "Configure..." last, each with a click sink of its own. A change
    // that arrives while the items are being built (the server is asked for the locations) is
    // built after that build, never inside it.
    std::array<CComPtr<_CommandBarButton>, 10> m_spAnywhereItems;
    CAddinSinks m_anywhereSinks;
    bool m_bAnywhereBuilding = false;
    bool m_bAnywhereChanged = false;

    // The HTML folder whose web view shows the server's pages; the inspector read by the last focus
    // move and the thread that gives it the focus back.
    CComPtr<MAPIFolder> m_spHTMLFolder;
    CComPtr<_Inspector> m_spActiveInspector;
    DWORD m_dwFocusThreadId = 0;
    CItemWindowFocus m_inspectorFocus;

    // The ribbon's, and the contact inspectors served, in opening order.
    CComPtr<IRibbonUI> m_spRibbonUI;
    bool m_bInspectorIsContact = false;
    std::vector<std::unique_ptr<SContactInspector>> m_contactInspectors;

    int m_nAddinState = kConstructed;
    bool m_bDestroying = false;

    // The context menus' "&Dial" items for the text selected in a read HTML mail or in the
    // preview pane (kiRoOLAddinDialItems.cpp), and the reading of that text from the HTML view
    // through the accessibility library (kiRoOLAddinSelectedText.cpp).
    struct SDialItemKind;
    bool ShowsHtmlToRead(_Inspector *inspector, IDispatch *item);
    void DropMailInspector(SMailInspector &record);
    CComPtr<CommandBar> InspectorContextMenu(_Inspector *inspector);
    void UpdateDialItem(const SDialItemKind &kind, CommandBar *menu);
    void MoveDialItemSink(const SDialItemKind &kind, CComPtr<_CommandBarButton> item);
    HRESULT OnDialButtonInspectorClick(IDispatch *control, VARIANT_BOOL *cancelDefault);
    HRESULT OnDialButtonPreviewPaneClick(IDispatch *control, VARIANT_BOOL *cancelDefault);
    HRESULT DialSelection(const SDialItemKind &kind, IDispatch *control);
    void GetSelectedTextFromPreviewPane(std::string &text, bool previewPane);
    HWND SelectionWindow(bool previewPane, int &endLabel);
    const COleAccLibrary *AccessibilityLibrary();
    // What EnumPreviewPaneChildProc is handed: the library to ask the views with, and the view
    // found with a selection.
    struct SViewSearch {
        const COleAccLibrary *oleacc;
        HWND view;
    };
    static BOOL EnumPreviewPaneChildProc(HWND child, LPARAM found);
    static void GetSelText(IHTMLDocument2 *document, std::string &text);
    static void GetFramesSelText(IHTMLDocument2 *document, std::string &text);

    std::vector<std::unique_ptr<SMailInspector>> m_mailInspectors;
    // The explorer's "Context Menu" bar, found on m_spCmdBars at the first update that needs it.
    CComPtr<CommandBar> m_spExplorerContextMenu;
    std::unique_ptr<COleAccLibrary> m_oleacc;
    std::string m_strInspectorSelection;
    std::string m_strPreviewSelection;
    CComPtr<_CommandBarButton> m_spDialInspectorItem, m_spDialPreviewItem;
    // Each on the newest item of its kind only.
    CAddinSinks m_dialInspectorSinks, m_dialPreviewSinks;
};

// The add-in's class for the library's object table (its registration is the library's, script
// 101 in OutlookAddinModule.cpp).
SClassEntry kiRoOLAddinClass();
