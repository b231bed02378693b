// CkiRoOLAddin's two command bars in Outlook's explorer: the services bar and the call-control
// bar, built once per connection. Each bar's controls are rows of a table, added in row order and
// then configured (shown by their feature, state, captions, style, face, tag); the lists are
// filled from the server's histories; the web links come from the installation's settings; the
// sinks are advised once a bar is complete, in a fixed order.

#include "outlook_addin/kiRoOLAddin.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"
#include "outlook_addin/FeatureAvailability.h"
#include "outlook_addin/HistoryList.h"
#include "outlook_addin/ToolbarLookup.h"
#include "outlook_addin/ToolbarUpdate.h"

#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/ResourceLoader.h"

#include "platform/com/SafeArray.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Wnd.h"

#include <unistd.h>

#include <variant>

namespace {

constexpr std::size_t kLinkCount = 10;
constexpr UINT kLinkFallbackFace = 152;
// The first link's sink, and the one before the other nine's (45 to 53).
constexpr UINT kFirstLinkSink = 19;
constexpr UINT kLinkSinksBase = 44;

// Shown whatever the server says, or never.
constexpr LONG kAlwaysShown = 0;
constexpr LONG kNeverShown = -1;

enum class EGroup { Unset, Begins, Continues };


using CClickSink = CAddinEventSink<CkiRoOLAddin, _CommandBarButtonEvents, DISPID_CommandBarButtonClick,
                                   IDispatch *, VARIANT_BOOL *>;
using CChangeSink =
    CAddinEventSink<CkiRoOLAddin, _CommandBarComboBoxEvents, DISPID_CommandBarComboBoxChange, IDispatch *>;

template <class I> CComPtr<I> As(CommandBarControl *control)
{
    CComPtr<I> typed;
    const HRESULT hr = control->QueryInterface(I::Iid, reinterpret_cast<void **>(&typed));
    if (FAILED(hr))
        _com_issue_error(hr);
    return typed;
}

template <class I> void Keep(CComPtr<I> &member, CommandBarControl *control) { member = As<I>(control); }

std::array<std::string, 5> &ProfileNames()
{
    static std::array<std::string, 5> names;
    return names;
}

} // namespace

// One control of a bar: its member, type and how it is configured (0 or null: not set).
struct CkiRoOLAddin::SControlRow {
    using ButtonMember = CComPtr<_CommandBarButton> CkiRoOLAddin::*;
    using ComboMember = CComPtr<_CommandBarComboBox> CkiRoOLAddin::*;
    using PopupMember = CComPtr<CommandBarPopup> CkiRoOLAddin::*;

    std::variant<ButtonMember, ComboMember, PopupMember> member;
    LONG type;
    LONG feature; // kAlwaysShown, kNeverShown or the feature that shows it
    bool enabled;
    EGroup group;
    UINT caption;
    UINT tooltip;
    LONG style;
    UINT face;            // the bitmap resource
    const char *faceFile; // a conf-folder file tried before the resource
    const char *tag;
};

namespace {

using G = EGroup;

} // namespace

// Columns: member, type, shown by, enabled, begin group, caption, tooltip, style, face, face file, tag.
// clang-format off
std::span<const CkiRoOLAddin::SControlRow> CkiRoOLAddin::ServicesRows()
{
    static const SControlRow rows[] = {
        {&CkiRoOLAddin::m_spLoginButton, msoControlButton, kAlwaysShown, true, G::Unset, 0, 0, 3, 155, nullptr, "kiRo Services: LOGIN"},
        {&CkiRoOLAddin::m_spOptionsButton, msoControlButton, kAlwaysShown, true, G::Begins, 0, 104, 3, 136, nullptr, "kiRo Services: OPTIONS"},
        {&CkiRoOLAddin::m_spServicesButton, msoControlButton, kAlwaysShown, false, G::Begins, 106, 106, 3, 139, "Service_icon.bmp", "kiRo Services: SERVICES"},
        {&CkiRoOLAddin::m_spAnywherePopup, msoControlPopup, keSPFAOLAnywhere, true, G::Begins, 259, 260, 0, 0, nullptr, "kiRo Services: QX ANYWHERE"},
        {&CkiRoOLAddin::m_spRemoteOfficeButton, msoControlButton, keSPFAOLRemoteOffice, false, G::Begins, 0, 105, 3, 145, nullptr, "kiRo Services: REMOTE OFFICE"},
        // The simultaneous-ring and blocking buttons carry each other's tags: their handlers go by them.
        {&CkiRoOLAddin::m_spSimRingButton, msoControlButton, keSPFAOLSimultaneousRinging, false, G::Begins, 0, 110, 3, 249, nullptr, "kiRo Services: CLIDB"},
        {&CkiRoOLAddin::m_spTarvexCombo, msoControlDropdown, keSPFAOLTarvexExpress, true, G::Begins, 0, 10014, 0, 0, nullptr, "kiRo Services: TARVEX EXPRESS"},
        {&CkiRoOLAddin::m_spCLIDBButton, msoControlButton, kNeverShown, false, G::Begins, 0, 111, 3, 250, nullptr, "kiRo Services: SR"},
        {&CkiRoOLAddin::m_spCFAButton, msoControlButton, keSPFAOLCallForwardingAlways, false, G::Continues, 0, 10004, 3, 143, nullptr, "kiRo Services: CFA"},
        {&CkiRoOLAddin::m_spCFNAButton, msoControlButton, keSPFAOLCallForwardingNoAnswer, false, G::Continues, 0, 10005, 3, 144, nullptr, "kiRo Services: CFNA"},
        {&CkiRoOLAddin::m_spCFBButton, msoControlButton, keSPFAOLCallForwardingBusy, false, G::Continues, 0, 10006, 3, 149, nullptr, "kiRo Services: CFB"},
        {&CkiRoOLAddin::m_spDNDButton, msoControlButton, keSPFAOLDoNotDisturb, false, G::Continues, 0, 10010, 1, 146, nullptr, "kiRo Services: DND"},
        {&CkiRoOLAddin::m_spSpeedDialButton, msoControlButton, keSPFAOLSpeedDial, false, G::Begins, 0, 10109, 3, 243, nullptr, "kiRo Services: SPEED DIAL"},
        {&CkiRoOLAddin::m_spCallHistoryButton, msoControlButton, keSPFAOLCallHistory, false, G::Continues, 0, 10007, 3, 141, nullptr, "kiRo Services: CALL HISTORY"},
        {&CkiRoOLAddin::m_spPersonalDirButton, msoControlButton, keSPFAOLPersonalDirectory, false, G::Continues, 0, 10008, 3, 150, nullptr, "kiRo Services: PERSONAL DIR"},
        {&CkiRoOLAddin::m_spGroupDirButton, msoControlButton, keSPFAOLGroupDirectory, false, G::Continues, 0, 10009, 3, 151, nullptr, "kiRo Services: GROUP DIR"},
        {&CkiRoOLAddin::m_spSearchCombo, msoControlComboBox, keSPFAOLSearch, true, G::Begins, 0, 10075, 0, 0, nullptr, "kiRo Services: SEARCH_CONTACTS"},
        // Caption and tooltip come from the installation's branding (AddWebLinks).
        {&CkiRoOLAddin::m_spLinksPopup, msoControlPopup, keSPFAOLLinks, true, G::Begins, 0, 0, 0, 0, nullptr, nullptr},
    };
    return rows;
}

std::span<const CkiRoOLAddin::SControlRow> CkiRoOLAddin::CallControlRows()
{
    static const SControlRow rows[] = {
        {&CkiRoOLAddin::m_spDialContactPopup, msoControlPopup, keSPFAOLDialContact, false, G::Continues, 10015, 10016, 0, 0, nullptr, nullptr},
        {&CkiRoOLAddin::m_spPhoneNumberCombo, msoControlComboBox, keSPFAOLDialNumber, true, G::Continues, 0, 10003, 0, 0, nullptr, "kiRo Call Control : PHONE NUM"},
        {&CkiRoOLAddin::m_spAnswerButton, msoControlButton, keSPFAOLAnswer, true, G::Continues, 0, 10093, 3, 178, nullptr, "kiRo Call Control : ANSWER"},
        {&CkiRoOLAddin::m_spHoldButton, msoControlButton, keSPFAOLHold, true, G::Continues, 0, 10094, 3, 179, nullptr, "kiRo Call Control : HOLD"},
        {&CkiRoOLAddin::m_spVMTransferButton, msoControlButton, keSPFAOLVoiceMail, true, G::Continues, 0, 10098, 3, 183, nullptr, "kiRo Call Control : VM TRANSFER"},
        {&CkiRoOLAddin::m_spTransferButton, msoControlButton, keSPFAOLTransfer, true, G::Continues, 0, 10095, 3, 180, nullptr, "kiRo Call Control : TRANSFER"},
        {&CkiRoOLAddin::m_spConferenceButton, msoControlButton, keSPFAOLConference, false, G::Continues, 0, 10097, 3, 182, nullptr, "kiRo Call Control : CONFERENCE"},
        {&CkiRoOLAddin::m_spEndButton, msoControlButton, keSPFAOLEndCall, true, G::Continues, 0, 10099, 3, 184, nullptr, "kiRo Call Control : END"},
        {&CkiRoOLAddin::m_spLinesCombo, msoControlDropdown, keSPFAOLCallLines, true, G::Unset, 0, 10100, 0, 0, nullptr, "kiRo Call Control : LINES"},
    };
    return rows;
}

// Inside the Dial Contact pop-up; their tags follow the selected contact.
std::span<const CkiRoOLAddin::SControlRow> CkiRoOLAddin::DialContactRows()
{
    static const SControlRow rows[] = {
        {&CkiRoOLAddin::m_spDialBusinessButton, msoControlButton, kAlwaysShown, false, G::Unset, 10017, 10018, 0, 0, nullptr, nullptr},
        {&CkiRoOLAddin::m_spDialHomeButton, msoControlButton, kAlwaysShown, false, G::Unset, 10019, 10020, 0, 0, nullptr, nullptr},
        {&CkiRoOLAddin::m_spDialMobileButton, msoControlButton, kAlwaysShown, false, G::Unset, 10021, 10022, 0, 0, nullptr, nullptr},
    };
    return rows;
}
// clang-format on

const std::array<std::string, 5> &CkiRoOLAddin::TarvexProfileNames() { return ProfileNames(); }

bool CkiRoOLAddin::AddToolbarButtons()
{
    TraceBegin("AddToolbarButtons");
    m_dataModel.GetConfigData(m_config);
    if (const int language = GetLanguageId())
        SetThreadLocale(static_cast<LCID>(language));
    m_faces = std::make_unique<CButtonFaces>(AfxGetInstanceHandle(), m_nOutlookVersion);
    LoadTexts();

    CComPtr<_Explorer> explorer = m_spApplication->ActiveExplorer();
    if (!explorer)
        TraceError("AddToolbarButtons", "Error obtaining active explorer");
    TraceInfo("AddToolbarButtons", "ActiveExplorer succeeded");
    m_spInspectors = m_spApplication->GetInspectors();
    m_spExplorers = m_spApplication->GetExplorers();
    if (!m_spInspectors)
        TraceError("AddToolbarButtons", "Error obtaining inspector collection");
    TraceInfo("AddToolbarButtons", "Inspector succeeded");
    SearchMainFolder(GetConfFilePath("Default.htm"), false, true);
    TraceInfo("AddToolbarButtons", "SearchMainFolder succeeded");

    // Without the explorer's bars nothing is built (and nothing is called through a missing
    // explorer).
    m_spExplorerContextMenu.Release(); // found again on these bars
    try {
        if (explorer)
            if (CComPtr<IDispatch> bars = explorer->GetCommandBars())
                bars->QueryInterface(CommandBars::Iid, reinterpret_cast<void **>(&m_spCmdBars));
    } catch (const _com_error &) {
    }
    if (!m_spCmdBars) {
        TraceEnd("AddToolbarButtons0");
        return false;
    }
    TraceInfo("AddToolbarButtons", "commandbar succeeded");

    AddServicesBar(m_spCmdBars);
    AddWebLinks();
    AdviseServicesBarAndWindows(explorer);

    AddCallControlBar(m_spCmdBars);
    m_spCallControlBar->PutVisible(
        m_placement.GetToolbarVisibility(CToolbarPlacement::kCallControlVisibility));
    m_placement.PositionToolbar(m_spCallControlBar, OL_TOOLBAR_CALL_CONTROL);
    TraceBegin("3");
    AdviseCallControlBar();

    TraceBegin("PositionToolbar(spNewCmdBar, olServicesToolbar)");
    m_placement.PositionToolbar(m_spServicesBar, OL_TOOLBAR_SERVICES);
    TraceBegin("PositionToolbar(spCCBar, olCallControlToolbar)");
    m_placement.PositionToolbar(m_spCallControlBar, OL_TOOLBAR_CALL_CONTROL);
    TraceBegin("EnableCallControlControls()");
    EnableCallControlControls(false);
    TraceBegin("hr = CmdBarsEvents::DispEventAdvise(m_spCmdBars)");
    m_sinks.Advise(new CAddinEventSink<CkiRoOLAddin, CommandBarsEvents, DISPID_CommandBarsOnUpdate>(
                       40, this, &CkiRoOLAddin::OnUpdateCommandBars),
                   m_spCmdBars, CAddinSinks::ELife::UntilQuit);
    TraceBegin("Starting SP Keep Alive thread");
    m_pKeepAlive->StartSPKeepAliveThread();
    TraceEnd("AddToolbarButtons1");
    return true;
}

void CkiRoOLAddin::LoadTexts()
{
    m_bstrNoCalls = ResourceText(113);
    TraceInfo("AddToolbarButtons", "m_bstrNoCalls.");
    for (std::size_t state = 0; state < m_bstrStateNames.size(); ++state)
        m_bstrStateNames[state] = ResourceText(122 + static_cast<UINT>(state));
    m_bstrConference = ResourceText(131);
    for (std::size_t profile = 0; profile < ProfileNames().size(); ++profile)
        ProfileNames()[profile] = ResourceLoader::GetString(10064 + static_cast<int>(profile));
    TraceInfo("AddToolbarButtons", ProfileNames()[0]);
}

void CkiRoOLAddin::AddServicesBar(CommandBars *bars)
{
    m_spServicesBar = FindOrAddToolbar(bars, ResourceText(kServicesBarName));
    TraceInfo("AddToolbarButtons", "Add buttons");
    const std::span<const SControlRow> rows = ServicesRows();
    AddControls(m_spServicesBar->GetControls(), rows);

    auto row = rows.begin();
    ConfigureControl(*row++);
    SetLogButtonTooltip();
    m_spServicesBar->PutVisible(m_placement.GetToolbarVisibility(CToolbarPlacement::kServicesVisibility));
    m_placement.PositionToolbar(m_spServicesBar, OL_TOOLBAR_SERVICES);
    TraceBegin("1");
    ConfigureControl(*row++);
    TraceBegin("2");
    for (; row != rows.end(); ++row)
        ConfigureControl(*row);

    const std::string logoText = m_config.GetLogoText(), logoTip = m_config.GetLogoToolTip();
    m_spLinksPopup->PutCaption(logoText.empty() ? ResourceText(10107) : _bstr_t(logoText.c_str()));
    m_spLinksPopup->PutTooltipText(logoTip.empty() ? ResourceText(10105) : _bstr_t(logoTip.c_str()));
    FillSearchCombo();
    FillProfileCombo();
}

void CkiRoOLAddin::AddCallControlBar(CommandBars *bars)
{
    m_spCallControlBar = FindOrAddToolbar(bars, ResourceText(kCallControlBarName));
    AddControls(m_spCallControlBar->GetControls(), CallControlRows());
    AddControls(m_spDialContactPopup->GetControls(), DialContactRows());
    m_spPhoneNumberCombo->PutText("Enter phone number");
    for (const SControlRow &row : CallControlRows())
        ConfigureControl(row);
    for (const SControlRow &row : DialContactRows())
        ConfigureControl(row);
    FillPhoneNumberCombo();
    m_spLinesCombo->PutWidth(200);
    FillLinesCombo();
}

void CkiRoOLAddin::AddControls(CommandBarControls *controls, std::span<const SControlRow> rows)
{
    for (const SControlRow &row : rows) {
        const CComPtr<CommandBarControl> added = controls->Add(row.type, true);
        std::visit([&](auto member) { Keep(this->*member, added); }, row.member);
    }
}

void CkiRoOLAddin::ConfigureControl(const SControlRow &row)
{
    CommandBarControl *control =
        std::visit([&](auto member) -> CommandBarControl * { return (this->*member).p(); }, row.member);
    const bool shown =
        row.feature == kAlwaysShown || (row.feature != kNeverShown && IsFeatureAvailable(row.feature));
    control->PutVisible(shown);
    control->PutEnabled(row.enabled);
    if (row.group != EGroup::Unset)
        control->PutBeginGroup(row.group == EGroup::Begins);
    if (row.caption)
        control->PutCaption(ResourceText(row.caption));
    if (row.tooltip)
        control->PutTooltipText(ResourceText(row.tooltip));
    if (row.tag)
        control->PutTag(row.tag);
    const auto *button = std::get_if<SControlRow::ButtonMember>(&row.member);
    if (!button)
        return;
    _CommandBarButton *face = (this->*(*button)).p();
    if (row.style)
        face->PutStyle(row.style);
    if (row.faceFile)
        m_faces->UpdateButtonIcon(face, row.faceFile, row.face);
    else if (row.face)
        m_faces->UpdateButtonIcon(face, row.face);
}

void CkiRoOLAddin::FillSearchCombo()
{
    m_spSearchCombo->PutDropDownLines(10);
    m_spSearchCombo->PutWidth(100);
    FillHistoryCombo(m_spSearchCombo, m_spProxy, &IQXTBProxy2::GetSearchMRUList);
    m_spSearchCombo->PutText(ResourceText(10076));
    m_spSearchCombo->PutEnabled(false);
}

void CkiRoOLAddin::FillProfileCombo()
{
    m_spTarvexCombo->PutDropDownLines(5);
    m_spTarvexCombo->PutWidth(150);
    for (const std::string &name : ProfileNames())
        m_spTarvexCombo->AddItem(name.c_str());
}

void CkiRoOLAddin::FillPhoneNumberCombo()
{
    m_spPhoneNumberCombo->PutDropDownLines(10);
    m_spPhoneNumberCombo->PutWidth(120);
    FillHistoryCombo(m_spPhoneNumberCombo, m_spProxy, &IQXTBProxy2::GetDialMRUList);
    m_spPhoneNumberCombo->PutText(ResourceText(10026));
    m_spPhoneNumberCombo->PutEnabled(false);
}

void CkiRoOLAddin::AddWebLinks()
{
    TraceInfo("AddToolbarButtons", "Reading web site text");
    const CComPtr<CommandBarControls> controls = m_spLinksPopup->GetControls();
    bool added = false;
    for (std::size_t link = 0; link < kLinkCount; ++link) {
        m_spLinkButtons[link].Release();
        const std::string caption = m_dataModel.GetLinkWebpageText(static_cast<int>(link));
        if (caption == "EMPTY")
            continue;
        added = true;
        CComPtr<_CommandBarButton> &button = m_spLinkButtons[link];
        button = As<_CommandBarButton>(controls->Add(msoControlButton, true));
        button->PutVisible(true);
        button->PutEnabled(true);
        button->PutStyle(msoButtonIconAndCaption);
        button->PutBeginGroup(m_dataModel.GetLinkWebpageIsNewGroup(static_cast<int>(link)));
        button->PutCaption(caption.c_str());
        // The click handler reads the link's number from the tag; the face files count from 1.
        button->PutTag((std::to_string(link) + ": WebPageURL").c_str());
        const std::string faceFile = "Webpage_icon" + std::to_string(link + 1) + ".bmp";
        if (access(GetConfFilePath(faceFile).c_str(), F_OK) == 0)
            m_faces->UpdateButtonIcon(button, faceFile, kLinkFallbackFace);

        TraceInfo("AddToolbarButtons", "DispAdvise");
        const UINT sinkId = link == 0 ? kFirstLinkSink : kLinkSinksBase + static_cast<UINT>(link);
        if (FAILED(AdviseClick(sinkId, button, &CkiRoOLAddin::OnLogoButtonClick,
                               CAddinSinks::ELife::LinkUntilQuit))) {
            TraceInfo("AddToolbarButtons", "Caught Exception");
            TraceInfo("AddToolbarButtons ", "Error " + std::to_string(GetLastError()));
        }
    }
    TraceInfo("AddToolbarButtons", "Read web site link urls");
    if (!added) {
        TraceInfo("AddToolbarButtons", "Web link urls have not been added");
        m_spLinksPopup->PutEnabled(false);
    }
}

void CkiRoOLAddin::AdviseServicesBarAndWindows(_Explorer *explorer)
{
    AdviseClick(1, m_spLoginButton, &CkiRoOLAddin::OnLoginButtonClick);
    AdviseExplorer<DISPID_ExplorerSelectionChange>(6, explorer, &CkiRoOLAddin::OnSelectionChange);
    AdviseClick(7, m_spOptionsButton, &CkiRoOLAddin::OnOptionButtonClick);
    AdviseClick(8, m_spServicesButton, &CkiRoOLAddin::OnServiceButtonClick);
    AdviseClick(9, m_spRemoteOfficeButton, &CkiRoOLAddin::OnRemoteOfficeButtonClick);
    AdviseClick(39, m_spCLIDBButton, &CkiRoOLAddin::OnCLIDBButtonClick);
    AdviseClick(38, m_spSimRingButton, &CkiRoOLAddin::OnSRButtonClick);
    AdviseClick(10, m_spCFAButton, &CkiRoOLAddin::OnCFAButtonClick);
    AdviseClick(11, m_spCFBButton, &CkiRoOLAddin::OnCFBButtonClick);
    AdviseClick(12, m_spCFNAButton, &CkiRoOLAddin::OnCFNAButtonClick);
    AdviseClick(13, m_spDNDButton, &CkiRoOLAddin::OnDNDButtonClick);
    AdviseClick(14, m_spCallHistoryButton, &CkiRoOLAddin::OnCallHistoryButtonClick);
    AdviseClick(36, m_spSpeedDialButton, &CkiRoOLAddin::OnSpeedDialButtonClick);
    AdviseClick(15, m_spPersonalDirButton, &CkiRoOLAddin::OnDirectoryButtonClick);
    AdviseClick(16, m_spGroupDirButton, &CkiRoOLAddin::OnGroupDirectoryButtonClick);
    AdviseChange(17, m_spTarvexCombo, &CkiRoOLAddin::OnTarvekChange);
    AdviseExplorer<DISPID_ExplorerActivate>(18, explorer, &CkiRoOLAddin::OnExplorerActivate);
    AdviseChange(26, m_spSearchCombo, &CkiRoOLAddin::OnSearchContactsChange);
    AdviseExplorer<DISPID_ExplorerFolderSwitch>(34, explorer, &CkiRoOLAddin::OnExplorerFolderSwitch);
    AdviseExplorer<DISPID_ExplorerDeactivate>(35, explorer, &CkiRoOLAddin::OnExplorerDeactivate);
    m_sinks.Advise(
        new CAddinEventSink<CkiRoOLAddin, InspectorsEvents, DISPID_InspectorsNewInspector, IDispatch *>(
            20, this, &CkiRoOLAddin::OnNewInspector),
        m_spInspectors, CAddinSinks::ELife::UntilQuit);
    AdviseExplorer<DISPID_ExplorerClose>(25, explorer, &CkiRoOLAddin::OnExplorerClose);
}

void CkiRoOLAddin::AdviseCallControlBar()
{
    m_sinks.Advise(new CAddinEventSink<CkiRoOLAddin, ApplicationEvents, DISPID_ApplicationQuit>(
                       44, this, &CkiRoOLAddin::OnApplicationQuit),
                   m_spApplication, CAddinSinks::ELife::UntilEnd);
    TraceBegin("Advise outlook 10 events...");
    AdviseChange(5, m_spPhoneNumberCombo, &CkiRoOLAddin::OnDialChange);
    TraceBegin("4");
    const std::pair<UINT, _CommandBarButton *> callButtons[] = {
        {27, m_spAnswerButton},   {28, m_spHoldButton},       {29, m_spVMTransferButton},
        {30, m_spTransferButton}, {31, m_spConferenceButton}, {32, m_spEndButton}};
    int mark = 5;
    for (const auto &[sinkId, button] : callButtons) {
        AdviseClick(sinkId, button, &CkiRoOLAddin::OnCCButtonClick);
        TraceBegin(std::to_string(mark++));
    }
    const std::pair<UINT, _CommandBarButton *> dialButtons[] = {
        {2, m_spDialBusinessButton}, {3, m_spDialHomeButton}, {4, m_spDialMobileButton}};
    for (const auto &[sinkId, button] : dialButtons) {
        AdviseClick(sinkId, button, &CkiRoOLAddin::OnCallButtonClick);
        TraceBegin(std::to_string(mark++));
    }
    AdviseChange(33, m_spLinesCombo, &CkiRoOLAddin::OnLinesChange);
    TraceBegin(std::to_string(mark));
}

HRESULT CkiRoOLAddin::AdviseClick(UINT sinkId, _CommandBarButton *button, ClickHandler handler,
                                  CAddinSinks::ELife life)
{
    return m_sinks.Advise(new CClickSink(sinkId, this, handler), button, life);
}

void CkiRoOLAddin::AdviseChange(UINT sinkId, _CommandBarComboBox *box, ChangeHandler handler)
{
    m_sinks.Advise(new CChangeSink(sinkId, this, handler), box, CAddinSinks::ELife::UntilQuit);
}

template <DISPID dispid>
void CkiRoOLAddin::AdviseExplorer(UINT sinkId, _Explorer *explorer, PlainHandler handler)
{
    m_explorerSinks.Advise(new CAddinEventSink<CkiRoOLAddin, ExplorerEvents, dispid>(sinkId, this, handler),
                           explorer, CAddinSinks::ELife::UntilEnd);
}

bool CkiRoOLAddin::IsFeatureAvailable(LONG feature) const
{
    // A server call of the handlers, as AskServer makes it.
    const CComPtr<CQXTBProxy2> proxy = m_spProxy;
    const bool available = ::IsFeatureAvailable(proxy, feature);
    if (m_nAddinState == kQuitting)
        throw SOutlookQuit{};
    return available;
}

void CkiRoOLAddin::UpdateToolbars(CommandBarControl *control, bool setFocus)
{
    ::UpdateToolbars(m_spApplication, m_nOutlookVersion, control, setFocus);
}

HRESULT CkiRoOLAddin::OnExplorerActivate() { return S_OK; }
HRESULT CkiRoOLAddin::OnExplorerFolderSwitch() { return S_OK; }
