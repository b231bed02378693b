#pragma once
// CkiRoIECallControlToolbar: the call-control toolbar that the call-control band shows in the
// browser's rebar. Its construction opens the library's log and loads the settings; CreateToolbar
// loads the language file, logs the versions, makes the window (control id 100) and the boxes'
// font. Once the posted creation message arrives, ConnectToolbar connects the proxy, builds the
// call buttons of the features the server shows, the dial box and the lines box, fills them, lets
// the server's events in and starts the 5-second keep-alive. The set of buttons is fixed from then
// on.
//
// The lines box holds the line's calls; its selection is the server's: choosing a call asks the
// server to select it, and every toolbar (this one too) selects it when the server says so. After
// every change the enabling rules derive the buttons from the session state, the three-way and
// n-way services, the lines box and the server's conference and active-call history.
//
// Sources: kiRoIECallControlToolbar.cpp (construction, building, commands, drawing, keys),
// kiRoIECallControlBoxes.cpp (dial and lines boxes) and kiRoIECallControlRules.cpp (server
// events and enabling rules). Everything runs on the thread of the browser window that owns it.

#include "ie_toolbars/common/BrowserEventSink.h"
#include "ie_toolbars/common/DialComboBox.h"
#include "ie_toolbars/common/DialEditSubclass.h"
#include "ie_toolbars/common/LibraryToolbar.h"
#include "ie_toolbars/common/LinesComboBox.h"
#include "ie_toolbars/common/QXTBProxy.h"

#include "clients/IQX_SP_Events.h"

#include <string>

class CkiRoIECallControlToolbar final : public CLibraryToolbar, public IQX_SP_Events {
public:
    static constexpr UINT kToolbarId = 100;
    static constexpr UINT kDialBoxId = 2013;
    static constexpr UINT kDialPlaceholder = 2014;
    static constexpr UINT kAnswer = 2002;
    static constexpr UINT kHold = 2029;
    static constexpr UINT kVoiceMail = 2031;
    static constexpr UINT kTransfer = 2030;
    static constexpr UINT kConference = 2032;
    static constexpr UINT kEndCall = 2033;
    static constexpr UINT kLinesPlaceholder = 2034;
    static constexpr UINT kLinesBoxId = 2035;
    static constexpr UINT kKeepAliveTimer = 1999;
    static constexpr UINT kKeepAliveMilliseconds = 5000;

    CkiRoIECallControlToolbar();
    ~CkiRoIECallControlToolbar() override;

    BOOL CreateToolbar(CWnd *parent, const RECT &rect);
    void ConnectToolbar() override;
    // The keys the browser offers the band: the dial box's answer while it has the focus, else S_FALSE.
    virtual HRESULT TranslateAcceleratorIO(MSG *message);
    void OnDialNumberEntered(int controlId) override;

    void ResetDialBox();
    void SetupRecentDialList();
    void GetCurrentCalls();
    // The call id at that position of the server's history of active calls ("" when none).
    std::string GetActiveCallId(LONG position);

    // The enabling rules.
    void UpdateIconState();
    void EnableCallControlControls();
    // Marks the server's conference calls in the lines box; their number (0 when the server gave none).
    int UpdateInConference();
    void SetTransferTooltip();
    // The selected call, copied into `entry`, when its state lets it go to voice mail.
    bool CanTransferToVM(CLineEntry &entry);

    CDialComboBox &DialBox() { return m_dialBox; }
    CLinesComboBox &LinesBox() { return m_linesBox; }
    CFont &BoxFont() { return m_boxFont; }
    // The image indexes of bitmaps 207 (no message waiting) and 218 (messages waiting).
    int VoiceMailImage(bool waiting) const { return waiting ? m_voiceMailWaitingImage : m_voiceMailImage; }

    // The browser events this toolbar follows: only traced.
    static CBrowserEventSink<CkiRoIECallControlToolbar>::Map BrowserEventMap()
    {
        return CBrowserEventSink<CkiRoIECallControlToolbar>::CallControlMap();
    }
    void OnBrowserDocumentCompleted(IDispatch *, const std::string &);
    void OnDownloadBegin();

    // IQX_SP_Events
    HRESULT OnAddVCard(BSTR, BSTR, BSTR) override { return S_OK; }
    HRESULT OnOptionsDialogVisible(bool) override { return S_OK; }
    HRESULT OnServicesDialogVisible(bool) override { return S_OK; }
    HRESULT OnSessionStateChanged(ESPSessionState state) override;
    HRESULT OnServiceStateChanged(ESPSessionState) override { return S_OK; }
    HRESULT OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR number, LONG personality) override;
    HRESULT OnTelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name, BSTR number) override;
    HRESULT OnTelephonyRemoveCall(BSTR callId) override;
    HRESULT OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold) override;
    HRESULT OnTelephonyClearSwitchboard() override;
    HRESULT OnTelephonyUpdateTransferTarget(BSTR) override;
    HRESULT OnShowHTML(BSTR address) override;
    HRESULT OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state) override;
    HRESULT OnTarvexConfigChanged(ESPServiceState, LONG) override { return S_OK; }
    HRESULT OnUpdateProfileDetails(LONG, LONG) override { return S_OK; }
    HRESULT OnRefreshSearchMRU(SAFEARRAY *) override { return S_OK; }
    HRESULT OnRefreshDialMRU(SAFEARRAY *dialHistory) override;
    HRESULT OnLinesBoxSelectionChange(BSTR callId) override;
    HRESULT OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive) override;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // ConnectToolbar's steps.
    void ConnectProxy();
    void AddButtons();
    void MakeDialBox();
    void MakeLinesBox();
    void SelectServersCall();
    void ShowBandAgain();
    void AddDialMenuEntry();

    void OnCommandReflect(UINT command) override;
    void TransferConsulted();
    void OnSelchangeDialText(int controlId);
    void OnSelchangeLines();
    LRESULT OnToolbarNeedText(NMHDR *header);
    BOOL OnEraseBkgnd(HDC dc);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);

    // Sends the enable message under the feature (a button never added ignores it).
    void EnableUnder(ESPFeatureAvailability feature, UINT command, bool enable);
    // The first and second party of the transfer text ("" when there is none).
    void TransferParties(std::string &first, std::string &second);

    CDialComboBox m_dialBox;
    CFont m_boxFont;
    CLinesComboBox m_linesBox;
    ESPSessionState m_sessionState = SP_NOT_LOGGED_IN;
    WORD m_dialWidth = 0;
    bool m_threeWayCall = false;
    bool m_nWayCall = false;
    int m_voiceMailImage = -1;
    int m_voiceMailWaitingImage = -1;
    CDialEditSubclass m_dialEdit;
};
