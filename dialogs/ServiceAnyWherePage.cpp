/*
 * Runs the Anywhere page on a private copy of the record, m_workingCopy, which reaches the shared
 * configuration in SaveToConfig. A row's item data points at its location in that copy, and is
 * null for a row that Add made and nobody has committed yet. Cell edits, selection changes and
 * validation all go through CommitLocationRow, which checks the row and writes it into the copy.
 * One set of option controls serves every row, so the options of m_selectedRow must be committed
 * before another row's are shown. Locations and portals are two views over the same area, and a
 * record in state 'D' leaves the page cleared and disabled.
 */
#include "dialogs/ServiceAnyWherePage.h"

#include "core/ResourceLoader.h"

#include "platform/image/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/TextMetric.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kAlertAllId = 1078;
constexpr int kLocationsLabelId = 1091;
constexpr int kLocationsLineId = 1095;
constexpr int kLinkId = 1090;
constexpr int kLocationListId = 1079;
constexpr int kAddId = 1092;
constexpr int kDeleteId = 1083;
constexpr int kOptionsLabelId = 1099;
constexpr int kOptionsLineId = 1093;
constexpr int kDiversionId = 1085;
constexpr int kConfirmationId = 1086;
constexpr int kCallControlId = 1087;
constexpr int kOutboundLabelId = 1094;
constexpr int kOutboundId = 1088;
constexpr int kPortalsLabelId = 1097;
constexpr int kPortalsLineId = 1098;
constexpr int kPortalListId = 1080;
constexpr int kPortalsOKId = 1084;
constexpr int kGroupId = 1089;
constexpr int kDescriptionId = 1096;

constexpr int kTitleString = 290;
constexpr int kPlaceholderString = 239;
constexpr int kTruncatedString = 265;
constexpr int kNoNumberString = 304;
constexpr int kDescriptionPlaceholderString = 305;
constexpr int kEnableColumnString = 301;
constexpr int kNumberColumnString = 293;
constexpr int kDescriptionColumnString = 294;
// In the order FillPortalList fills the columns: name, number, extension, language. The number
// heading is the same string as in the location list.
constexpr int kPortalColumnStrings[] = {295, 293, 296, 297};
constexpr int kCheckTipString = 300;
constexpr int kNumberTipString = 299;
constexpr int kDescriptionTipString = 302;
constexpr UINT kCheckBoxBitmap = 184;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

// Rectangles are left, top, right, bottom, so {245, 62, 290, 76} is 45 units wide and 14 high.
// Controls without WS_VISIBLE belong to one of the two views and stay hidden until
// ShowLocationView or ShowPortalView shows them. The link needs SS_NOTIFY, since a static control
// reports no click without it.
SDialogTemplate PageTemplate()
{
    constexpr DWORD kTab = WS_TABSTOP;
    constexpr DWORD kLine = SS_ETCHEDHORZ;
    constexpr DWORD kList = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | kTab;
    SDialogTemplate page{CServiceAnyWherePage::IDD, "Anywhere", WS_CHILD | DS_CONTROL | DS_SETFONT, {0, 0, 300, 245},
                         "MS Shell Dlg", 8, {}, WS_EX_CONTROLPARENT};
    page.items = {
        {"Static", CServicePage::kTitleId, "", SS_LEFT | WS_VISIBLE, {0, 0, 300, 14}},
        {"Button", kAlertAllId, "Alert all locations for Click-to-Dial calls", BS_AUTOCHECKBOX | kTab,
         {12, 28, 290, 38}},
        {"Static", kLocationsLabelId, "Anywhere Locations List", SS_LEFT, {12, 42, 100, 50}},
        {"Static", kLocationsLineId, "", kLine, {102, 46, 290, 47}},
        {"Static", kLinkId, "View Available Portal List", SS_LEFT | SS_NOTIFY, {190, 52, 290, 60}},
        {"SysListView32", kLocationListId, "", kList, {12, 62, 240, 120}},
        {"Button", kAddId, "Add", BS_PUSHBUTTON | kTab, {245, 62, 290, 76}},
        {"Static", kOptionsLabelId, "Advanced Options Per Location", SS_LEFT, {12, 124, 130, 132}},
        {"Static", kOptionsLineId, "", kLine, {132, 128, 290, 129}},
        {"Button", kDiversionId, "Enable Diversion Inhibitor", BS_AUTOCHECKBOX | kTab, {12, 136, 200, 146}},
        {"Button", kConfirmationId, "Require Answer Confirmation", BS_AUTOCHECKBOX | kTab, {12, 148, 200, 158}},
        {"Button", kCallControlId, "Use CalVora-based Call Control Services", BS_AUTOCHECKBOX | kTab,
         {12, 160, 200, 170}},
        {"Static", kOutboundLabelId, "Outbound Alternate Number/SIP URI:", SS_LEFT, {12, 176, 130, 184}},
        {"Edit", kOutboundId, "", ES_AUTOHSCROLL | WS_BORDER | kTab, {132, 174, 240, 186}},
        {"Button", kDeleteId, "Delete", BS_PUSHBUTTON | kTab, {245, 172, 290, 186}},
        // The portal view lies over the location view.
        {"Static", kPortalsLabelId, "Anywhere Portal List", SS_LEFT, {12, 28, 100, 36}},
        {"Static", kPortalsLineId, "", kLine, {102, 32, 290, 33}},
        {"SysListView32", kPortalListId, "", kList, {12, 40, 290, 160}},
        {"Button", kPortalsOKId, "OK", BS_PUSHBUTTON | kTab, {245, 166, 290, 180}},
        {"Static", kDescriptionId,
         "Anywhere: Allows you to to configure Phone Number along with multiple selective criteria for each phone "
         "number.",
         SS_LEFT | WS_VISIBLE, {5, 200, 295, 240}},
        // Last, so that it lies under the controls it frames.
        {"Button", kGroupId, "Anywhere", BS_GROUPBOX | WS_VISIBLE, {5, 18, 295, 195}}};
    return page;
}

const SDialogTemplate &Template()
{
    // The constructor registers the address of this object, so it has to outlive every page and
    // stay in one place.
    static const SDialogTemplate page = PageTemplate();
    return page;
}

// The link's cursor, loaded once for the process.
HCURSOR LinkCursor()
{
    // A cursor loaded with a null instance is a shared system cursor, so it needs no destroying.
    static const HCURSOR cursor = LoadCursor(nullptr, IDC_ARROW);
    return cursor;
}

} // namespace

CServiceAnyWherePage::CServiceAnyWherePage() : CServicePage(IDD)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    OnCommand(kAddId, [this] { OnAdd(); });
    OnCommand(kDeleteId, [this] { OnDelete(); });
    OnCommand(kPortalsOKId, [this] { OnPortalsOK(); });
    OnCommand(kLinkId, [this] { OnShowPortals(); }, STN_CLICKED);
    // A click only marks the page dirty. The new value reaches its member later, when
    // CommitLocationRow or SaveToConfig calls UpdateData(TRUE).
    for (int id : {kAlertAllId, kDiversionId, kConfirmationId, kCallControlId})
        OnCommand(id, [this] { SetDirty(1); });
    OnCommand(kOutboundId, [this] { OnOptionChanged(); }, EN_CHANGE);
    LoadOnMessage([this] { LoadConfig(); });
    OnMessage(WM_SHOWWINDOW, [this](WPARAM show, LPARAM lParam) { return OnShowWindow(show, lParam); });
    OnMessage(WM_CTLCOLORSTATIC, [this](WPARAM wParam, LPARAM lParam) { return OnCtlColorStatic(wParam, lParam); });
    OnMessage(WM_SETCURSOR, [this](WPARAM wParam, LPARAM lParam) { return OnSetCursor(wParam, lParam); });
    OnMessage(CListControlEx::ItemSelectMessage(),
              [this](WPARAM row, LPARAM) { return OnSelectRow(static_cast<int>(row)); });
    // The message carries the row in wParam and the column in lParam. The column decides which
    // field CommitLocationRow takes from the row.
    OnMessage(CListControlEx::ItemChangedMessage(), [this](WPARAM row, LPARAM column) {
        return OnCellChanged(static_cast<int>(row), static_cast<int>(column));
    });
}

// The window goes while the lists, the link and its font still exist. Left to a base destructor,
// it would outlive the members its message handlers use.
CServiceAnyWherePage::~CServiceAnyWherePage()
{
    if (m_hWnd != nullptr)
        DestroyWindow();
}

BOOL CServiceAnyWherePage::OnInitDialog()
{
    // Has to come first: the lists set up below need the windows that DoDataExchange attaches to
    // them.
    CServicePage::OnInitDialog();
    ShowTitle(kTitleString);
    LinkCursor();
    m_numberTip = ResourceLoader::GetString(kNumberTipString);
    m_descriptionTip = ResourceLoader::GetString(kDescriptionTipString);
    m_checkTip = ResourceLoader::GetString(kCheckTipString);
    m_numberPlaceholder = ResourceLoader::GetString(kPlaceholderString);
    m_descriptionPlaceholder = ResourceLoader::GetString(kDescriptionPlaceholderString);
    m_locationList.Init(kCheckBoxBitmap, "", true);
    m_locationList.ModifyStyle(WS_HSCROLL, 0);
    ShowLocationView(true);
    ShowPortalView(false);
    // The columns share the width 2:4:4. Integer division rounds down, so they never add up to
    // more than the width: 203 gives 40, 81 and 81, together 202.
    const int width = ClientWidth(m_locationList);
    m_locationList.InsertColumn(0, ResourceLoader::GetString(kEnableColumnString), LVCFMT_CENTER, width * 2 / 10);
    m_locationList.InsertColumn(1, ResourceLoader::GetString(kNumberColumnString), LVCFMT_CENTER, width * 4 / 10);
    m_locationList.InsertColumn(2, ResourceLoader::GetString(kDescriptionColumnString), LVCFMT_CENTER,
                                width * 4 / 10);
    m_portalList.SetExtendedStyle(m_portalList.GetExtendedStyle() | LVS_EX_GRIDLINES);
    int column = 0;
    for (int text : kPortalColumnStrings) {
        m_portalList.InsertColumn(column, ResourceLoader::GetString(text), LVCFMT_LEFT);
        // The index moves on only here, so the insertion above and this width apply to the same
        // column.
        m_portalList.SetColumnWidth(column++, LVSCW_AUTOSIZE_USEHEADER);
    }
    return TRUE;
}

// The outbound number is not exchanged here. It is read with GetDlgItemText where it is needed and
// written by ShowOptionsOf, so UpdateData(FALSE) leaves the edit box alone.
void CServiceAnyWherePage::DoDataExchange(CDataExchange *dx)
{
    CServicePage::DoDataExchange(dx);
    DDX_Control(dx, kLinkId, m_link);
    DDX_Control(dx, kLocationListId, m_locationList);
    DDX_Control(dx, kPortalListId, m_portalList);
    DDX_Check(dx, kAlertAllId, m_alertAll);
    DDX_Check(dx, kDiversionId, m_diversionInhibitor);
    DDX_Check(dx, kConfirmationId, m_answerConfirmation);
    DDX_Check(dx, kCallControlId, m_callControl);
}

void CServiceAnyWherePage::SetConfig(CServiceConfig *config)
{
    CServicePage::SetConfig(config);
    // SendMessage returns after the message was handled, so the page is loaded when SetConfig
    // returns. A null configuration loads nothing and the controls keep what they show.
    if (config != nullptr)
        SendMessage(WM_LOADCONFIG);
}

char CServiceAnyWherePage::RecordState() const
{
    return ReadConfig<char>([](CServiceConfig &config) { return config.GetVYConfig().GetState(); });
}

// Replaces the working copy as a whole, so edits not yet saved to the configuration are dropped.
// In state 'D' it returns before that and the old copy stays, with the lists emptied.
void CServiceAnyWherePage::LoadConfig()
{
    const CServiceVYConfig record =
        ReadConfig<CServiceVYConfig>([](CServiceConfig &config) { return config.GetVYConfig(); });
    if (record.GetState() == 'D') {
        ClearAndDisable();
        return;
    }
    EnableControls();
    // Dropped before the rows are made again: with -1, CommitSelectedOptions finds no location and
    // cannot write old options into a new row.
    m_selectedRow = -1;
    // The rows point into the copy: they are made again from the new one at once.
    m_workingCopy = record;
    m_alertAll = record.IsActive() ? 1 : 0;
    FillLocationList();
    FillPortalList();
    // Brings m_alertAll into its check box. The lists were filled directly and do not depend on
    // it.
    UpdateData(FALSE);
}

// Deleted locations get no row, so a row number is not a position in the copy: with the second of
// three locations deleted, the third one is row 1. A new row that was never committed is not in
// the copy and disappears here.
void CServiceAnyWherePage::FillLocationList()
{
    m_locationList.DeleteAllItems();
    int row = 0;
    for (auto &[number, location] : m_workingCopy.Locations()) {
        if (location.changeState == SVYLocation::DELETED)
            continue;
        m_locationList.AddCheckBoxCell(row, 0, location.isActive ? 1 : 0, m_checkTip);
        // A renamed location shows its new number while the rename is pending. IsRowChanged uses
        // the same choice, so a freshly filled row counts as unchanged.
        m_locationList.AddEditCell(row, 1, location.newPhoneNumber.empty() ? location.phoneNumber
                                                                          : location.newPhoneNumber,
                                   "", m_numberTip);
        m_locationList.AddEditCell(row, 2, location.description, "", m_descriptionTip);
        // The loop binds by reference, so this is the address of the location inside
        // m_workingCopy. A pointer to a loop copy would dangle after the pass.
        m_locationList.SetItemData(row, reinterpret_cast<DWORD_PTR>(&location));
        ++row;
    }
}

void CServiceAnyWherePage::FillPortalList()
{
    m_portalList.DeleteAllItems();
    int row = 0;
    for (const SVYPortal &portal : m_workingCopy.GetPortals()) {
        m_portalList.InsertItem(row, portal.portalName);
        m_portalList.SetItemText(row, 1, portal.phoneNumber);
        m_portalList.SetItemText(row, 2, portal.extension);
        m_portalList.SetItemText(row, 3, portal.language);
        ++row;
    }
}

void CServiceAnyWherePage::ShowIds(std::initializer_list<int> ids, bool show)
{
    for (int id : ids)
        ::ShowWindow(::GetDlgItem(m_hWnd, id), show ? SW_SHOW : SW_HIDE);
}

void CServiceAnyWherePage::EnableIds(std::initializer_list<int> ids, bool enable)
{
    for (int id : ids)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void CServiceAnyWherePage::ShowLocationView(bool show)
{
    if (!HasWindow())
        return;
    // The title, the group frame and the description are left out because they stay visible in
    // both views.
    ShowIds({kAlertAllId, kLocationsLabelId, kLocationsLineId, kLinkId, kAddId, kLocationListId, kOptionsLabelId,
             kOptionsLineId, kOutboundLabelId, kConfirmationId, kDiversionId, kCallControlId, kOutboundId, kDeleteId},
            show);
}

void CServiceAnyWherePage::ShowPortalView(bool show)
{
    if (HasWindow())
        ShowIds({kPortalsLabelId, kPortalsLineId, kPortalsOKId, kPortalListId}, show);
}

// Delete is switched with the options because it too acts on the selected row.
void CServiceAnyWherePage::EnableLocationOptions(bool enable)
{
    if (HasWindow())
        EnableIds({kConfirmationId, kDiversionId, kCallControlId, kOutboundId, kDeleteId}, enable);
}

void CServiceAnyWherePage::EnableLocationControls(bool enable)
{
    if (!HasWindow())
        return;
    EnableIds({kAlertAllId, kLocationListId, kLinkId, kAddId}, enable);
    // Off even when the rest is enabled: the options need a selected row, and OnSelectRow turns
    // them on for one.
    EnableLocationOptions(false);
}

void CServiceAnyWherePage::EnableControls()
{
    ShowLocationView(true);
    EnableLocationControls(true);
    ShowPortalView(false);
}

void CServiceAnyWherePage::DisableControls()
{
    ShowLocationView(true);
    EnableLocationControls(false);
    ShowPortalView(false);
}

// Empties what is shown but leaves m_workingCopy as it is.
void CServiceAnyWherePage::ClearControls()
{
    if (!HasWindow())
        return;
    m_locationList.DeleteAllItems();
    m_portalList.DeleteAllItems();
    // Both are set because no data exchange follows: the member is what SaveToConfig compares, the
    // check box is what the user sees.
    m_alertAll = 0;
    CheckDlgButton(kAlertAllId, BST_UNCHECKED);
}

void CServiceAnyWherePage::ClearAndDisable()
{
    ClearControls();
    EnableLocationControls(false);
    ShowPortalView(false);
}

// Sets members and controls together, so that IsRowChanged finds no difference between the options
// and the location just shown.
void CServiceAnyWherePage::ShowOptionsOf(const SVYLocation &location)
{
    m_diversionInhibitor = location.useDiversionInhibitor ? 1 : 0;
    m_answerConfirmation = location.answerConfirmationRequired ? 1 : 0;
    m_callControl = location.calvoraCallControl ? 1 : 0;
    // Only the options: alert-all keeps what the user clicked.
    CheckDlgButton(kDiversionId, m_diversionInhibitor);
    CheckDlgButton(kConfirmationId, m_answerConfirmation);
    CheckDlgButton(kCallControlId, m_callControl);
    // The edit control sends EN_CHANGE before SetDlgItemText returns, so a flag around the call is
    // enough to keep OnOptionChanged from marking the page dirty.
    m_settingOutbound = true;
    SetDlgItemText(kOutboundId, location.outboundAlternateNumber);
    m_settingOutbound = false;
}

// Goes through ShowOptionsOf with a default location, so members, check boxes and edit box are
// reset together and the page is not marked dirty.
void CServiceAnyWherePage::ClearLocationOptions() { ShowOptionsOf(SVYLocation()); }

void CServiceAnyWherePage::DeselectAll()
{
    // The state 0 with the mask LVIS_SELECTED clears the selection bit and leaves other states,
    // such as the focus, alone.
    for (int row = 0; row < m_locationList.GetItemCount(); ++row)
        m_locationList.SetItemState(row, 0, LVIS_SELECTED);
}

// Rebuilds the rows from the working copy, so committed edits survive hiding and showing the page.
// Without a configuration only the default handling runs.
LRESULT CServiceAnyWherePage::OnShowWindow(WPARAM show, LPARAM lParam)
{
    const LRESULT result = DefWindowProc(WM_SHOWWINDOW, show, lParam);
    if (m_config == nullptr)
        return result;
    if (RecordState() == 'D') {
        ClearAndDisable();
        return result;
    }
    FillLocationList();
    // The rows were made again: none is selected.
    m_selectedRow = -1;
    // The two views get opposite values. Hiding the page switches to the portal view, and showing
    // it brings the locations back even if the portal list was open when the user left.
    ShowLocationView(show != FALSE);
    EnableLocationOptions(false);
    ShowPortalView(show == FALSE);
    return result;
}

void CServiceAnyWherePage::OnShowPortals()
{
    ShowLocationView(false);
    ShowPortalView(true);
}

void CServiceAnyWherePage::OnPortalsOK()
{
    ShowLocationView(true);
    // Also turns the options off, which matches the selection being cleared next.
    EnableLocationControls(true);
    DeselectAll();
    ShowPortalView(false);
}

LRESULT CServiceAnyWherePage::OnCtlColorStatic(WPARAM wParam, LPARAM lParam)
{
    const LRESULT brush = DefWindowProc(WM_CTLCOLORSTATIC, wParam, lParam);
    // For this message lParam is the control and wParam its device context. The colour is set
    // after the default handling, so that handling cannot replace it, and the default brush is
    // still returned.
    if (reinterpret_cast<HWND>(lParam) == m_link.m_hWnd)
        ::SetTextColor(reinterpret_cast<HDC>(wParam), kLinkColour);
    return brush;
}

LRESULT CServiceAnyWherePage::OnSetCursor(WPARAM wParam, LPARAM lParam)
{
    // wParam is the window under the pointer. Returning TRUE ends the processing, otherwise the
    // default handling could set another cursor.
    if (reinterpret_cast<HWND>(wParam) == m_link.m_hWnd) {
        SetCursor(LinkCursor());
        SetLinkUnderline(true);
        m_linkHover = 1;
        return TRUE;
    }
    // The flag limits the font change to the first message after the pointer left the link,
    // instead of one for every mouse move over the page.
    if (m_linkHover != 0) {
        m_linkHover = 0;
        SetLinkUnderline(false);
    }
    return DefWindowProc(WM_SETCURSOR, wParam, lParam);
}

// Derives the font from the one the link uses now, so face and size stay and only the underline
// changes.
void CServiceAnyWherePage::SetLinkUnderline(bool underline)
{
    if (!HasWindow() || m_link.m_hWnd == nullptr)
        return;
    LOGFONT font = LogFontOf(reinterpret_cast<HFONT>(m_link.SendMessage(WM_GETFONT)));
    font.lfUnderline = underline ? TRUE : FALSE;
    CFont previous;
    // The old font is kept alive until the link has the new one. It is deleted when this local
    // goes out of scope, after SetFont, and must be detached first so that m_linkFont can take a
    // new handle.
    previous.Attach(m_linkFont.Detach());
    m_linkFont.CreateFontIndirect(&font);
    m_link.SetFont(&m_linkFont, TRUE);
}

void CServiceAnyWherePage::OnOptionChanged()
{
    if (!m_settingOutbound)
        SetDirty(1);
}

// Null means either a row outside the list or a new row without a location, so callers that must
// tell them apart check the range themselves. The pointer belongs to m_workingCopy and must not be
// deleted or kept after a reload.
SVYLocation *CServiceAnyWherePage::LocationOf(int row) const
{
    if (row < 0 || row >= m_locationList.GetItemCount())
        return nullptr;
    return reinterpret_cast<SVYLocation *>(m_locationList.GetItemData(row));
}

// A cell that cannot be read counts as empty. For the number column that means invalid, as
// IsValidPhoneNumber refuses an empty text.
std::string CServiceAnyWherePage::CellText(int row, int column)
{
    try {
        return m_locationList.GetCellText(row, column);
    } catch (const std::runtime_error &) {
        return "";
    }
}

std::string CServiceAnyWherePage::DescriptionOf(int row)
{
    const std::string text = CellText(row, 2);
    return text == m_descriptionPlaceholder ? "" : text;
}

bool CServiceAnyWherePage::CheckOf(int row)
{
    try {
        // Anything but 1 counts as off, as does a cell that cannot be read.
        return m_locationList.GetCheckState(row, 0) == 1;
    } catch (const std::runtime_error &) {
        return false;
    }
}

bool CServiceAnyWherePage::CommitSelectedOptions()
{
    const int row = m_selectedRow;
    // Column 0 commits the check box and the options, not the number. A row without a location
    // passes, so an unfinished new row does not hold the selection.
    if (LocationOf(row) == nullptr || CommitLocationRow(row, 0) != -1)
        return true;
    ShowValidationError();
    m_errorText.clear();
    DeselectAll();
    m_locationList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    return false;
}

LRESULT CServiceAnyWherePage::OnSelectRow(int row)
{
    // Runs while the controls still show the old row's options. If they are refused, the selection
    // stays with the old row and the new one is not loaded.
    if (row != m_selectedRow && !CommitSelectedOptions())
        return -1;
    // Stored before the range check, so a row of -1 is recorded as no selection.
    m_selectedRow = row;
    if (row < 0 || row >= m_locationList.GetItemCount()) {
        EnableLocationOptions(false);
        return -1;
    }
    // A new row has no location to show, but its options are enabled: what the user sets there is
    // taken by TakeOptions when the number is committed.
    EnableLocationOptions(true);
    const SVYLocation *location = LocationOf(row);
    if (location == nullptr)
        return -1;
    ShowOptionsOf(*location);
    return 0;
}

LRESULT CServiceAnyWherePage::OnCellChanged(int row, int column)
{
    // A check box of another row: the options shown still belong to the row selected before.
    if (row != m_selectedRow) {
        // Without this and the reload below, CommitLocationRow would write the visible options
        // into the wrong location: tick an option on row 0, click the check box of row 2, and row
        // 2 would get row 0's options.
        if (!CommitSelectedOptions())
            return -1;
        if (const SVYLocation *location = LocationOf(row))
            ShowOptionsOf(*location);
    }
    if (CommitLocationRow(row, column) != -1)
        return 0;
    ShowValidationError();
    m_errorText.clear();
    return -1;
}

// "+1-555" passes, while "555 12" fails because of the space.
bool CServiceAnyWherePage::IsValidPhoneNumber(const std::string &text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '+' || c == '-' || (c >= '0' && c <= '9'); });
}

// Compares the option members, not the check boxes, so UpdateData(TRUE) must have run before. A
// location 100 renamed to 200 counts as unchanged while its cell shows 200.
bool CServiceAnyWherePage::IsRowChanged()
{
    const SVYLocation *location = LocationOf(m_selectedRow);
    if (location == nullptr)
        return false;
    const std::string shownNumber = location->newPhoneNumber.empty() ? location->phoneNumber : location->newPhoneNumber;
    return CellText(m_selectedRow, 1) != shownNumber || DescriptionOf(m_selectedRow) != location->description ||
           CheckOf(m_selectedRow) != location->isActive ||
           GetDlgItemText(kOutboundId) != location->outboundAlternateNumber ||
           (m_diversionInhibitor != 0) != location->useDiversionInhibitor ||
           (m_answerConfirmation != 0) != location->answerConfirmationRequired ||
           (m_callControl != 0) != location->calvoraCallControl;
}

// Relies on the members being current, so UpdateData(TRUE) comes first. The outbound number is
// read from its control directly.
void CServiceAnyWherePage::TakeOptions(SVYLocation &location)
{
    location.useDiversionInhibitor = m_diversionInhibitor != 0;
    location.answerConfirmationRequired = m_answerConfirmation != 0;
    location.calvoraCallControl = m_callControl != 0;
    location.outboundAlternateNumber = GetDlgItemText(kOutboundId);
}

void CServiceAnyWherePage::MarkModified(SVYLocation &location)
{
    // An added location stays ADDED however often it is edited, because OnDelete and later commits
    // use that mark to tell that the server does not have it.
    if (location.changeState != SVYLocation::ADDED)
        location.changeState = SVYLocation::MODIFIED;
    SetDirty(1);
}

// Column 1 or -1 commits the number, 2 the description and any other column the check box; the
// options go along each time. The result 0 also covers cases with nothing to do, such as a row out
// of range, an untouched new row or an unchanged one.
int CServiceAnyWherePage::CommitLocationRow(int row, int column)
{
    if (row == -1)
        return 0;
    // Must precede IsRowChanged and TakeOptions, which read the option members.
    UpdateData(TRUE);
    if (row < 0 || row >= m_locationList.GetItemCount()) {
        EnableLocationOptions(false);
        return 0;
    }
    // IsRowChanged looks at m_selectedRow and takes no row, so it has to be this row from here on.
    m_selectedRow = row;
    const std::string outbound = GetDlgItemText(kOutboundId);
    // An empty outbound number is allowed; only a text that is there must be valid. The check
    // comes before any write, so a refused row leaves its location untouched.
    if (!outbound.empty() && !IsValidPhoneNumber(outbound)) {
        m_errorText = ResourceLoader::GetString(kTruncatedString);
        return -1;
    }
    const std::string number = CellText(row, 1);
    // The user has not entered a number yet. That is no error, so a fresh row can be left without
    // a message.
    if (number == m_numberPlaceholder)
        return 0;
    SVYLocation *location = LocationOf(row);
    if (column == 1 || column == -1) {
        if (!IsValidPhoneNumber(number)) {
            m_errorText = ResourceLoader::GetString(kTruncatedString);
            return -1;
        }
        // Only a row without a location makes one: any other row edits its own.
        if (location == nullptr) {
            SVYLocation created(number, DescriptionOf(row), CheckOf(row), false, false, false, "");
            TakeOptions(created);
            created.changeState = SVYLocation::ADDED;
            // The row must point at the location filed in the copy, not at the local one, which
            // ends with this block.
            SVYLocation &filed = m_workingCopy.AddLocation(number, created);
            m_locationList.SetItemData(row, reinterpret_cast<DWORD_PTR>(&filed));
            m_newRowCommitted = 1;
            SetDirty(1);
            return 0;
        }
        if (!IsRowChanged() || location->changeState == SVYLocation::DELETED)
            return 0;
        if (location->changeState == SVYLocation::ADDED) {
            // The server knows nothing of it yet: it goes out as an addition of the new number.
            if (number != location->phoneNumber) {
                location->phoneNumber = number;
                // The locations are filed by number, so a changed number needs new filing. The
                // row's pointer stays good, as the location does not move.
                m_workingCopy.RefileLocation(*location);
            }
        } else {
            // Back to the number the server holds is no new number.
            location->newPhoneNumber = number == location->phoneNumber ? "" : number;
        }
        // By now newPhoneNumber is settled: if the server holds 100 and the cell says 200 it is
        // 200, and typing 100 again empties it.
        TakeOptions(*location);
        location->isActive = CheckOf(row);
        MarkModified(*location);
        return 0;
    }
    // Description and check box are refused too while the number is invalid, with a message of
    // their own.
    if (!IsValidPhoneNumber(number)) {
        m_errorText = ResourceLoader::GetString(kNoNumberString);
        return -1;
    }
    if (location == nullptr)
        return -1;
    // A row whose cells and options still show its location changes nothing.
    if (location->changeState == SVYLocation::DELETED || !IsRowChanged())
        return 0;
    if (column == 2)
        location->description = DescriptionOf(row);
    else
        location->isActive = CheckOf(row);
    TakeOptions(*location);
    MarkModified(*location);
    return 0;
}

void CServiceAnyWherePage::OnAdd()
{
    // The option controls are cleared further down, so edits to the selected row have to be in the
    // copy before that.
    if (!CommitSelectedOptions())
        return;
    const int rows = m_locationList.GetItemCount();
    // Allows one blank row at a time. Looking at the last row is enough because new rows are
    // appended at the end.
    if (rows > 0 && CellText(rows - 1, 1) == m_numberPlaceholder)
        return;
    // The count is the index of the next row, 0 in an empty list. The new location starts switched
    // on, and its row points at no location until CommitLocationRow files one.
    m_locationList.AddCheckBoxCell(rows, 0, 1, m_checkTip);
    m_locationList.AddEditCell(rows, 1, m_numberPlaceholder, "", m_numberTip);
    m_locationList.AddEditCell(rows, 2, m_descriptionPlaceholder, "", m_descriptionTip);
    m_locationList.EditLastRowCell(1);
    ClearLocationOptions();
    DeselectAll();
    m_locationList.SetItemState(rows, LVIS_SELECTED, LVIS_SELECTED);
    m_newRowCommitted = 0;
}

void CServiceAnyWherePage::OnDelete()
{
    const int row = m_selectedRow;
    if (row < 0 || row >= m_locationList.GetItemCount())
        return;
    // Read before the row goes, since afterwards this index belongs to the next row. It also means
    // no row points at the location when EraseLocation removes it.
    SVYLocation *location = LocationOf(row);
    m_locationList.DeleteItem(row);
    // The row was never committed, so the copy holds nothing to remove and the page is not marked
    // dirty.
    if (location == nullptr) {
        m_selectedRow = -1;
        return;
    }
    // A location the server never had leaves the copy; one it has goes as a deletion.
    if (location->changeState == SVYLocation::ADDED)
        m_workingCopy.EraseLocation(*location);
    else
        location->changeState = SVYLocation::DELETED;
    DeselectAll();
    // The row is gone, so its index must not be used for a later commit. A location marked DELETED
    // stays in the copy, where SaveToConfig finds the mark and FillLocationList skips it.
    m_selectedRow = -1;
    EnableLocationOptions(false);
    ClearLocationOptions();
    SetDirty(1);
}

bool CServiceAnyWherePage::ValidateDialog()
{
    // Other rows were committed when the selection left them, so without a selected row there is
    // nothing to check.
    if (m_selectedRow < 0)
        return true;
    // On failure m_errorText is left set, because the services dialog calls ShowValidationError
    // itself after a refused page.
    return CommitLocationRow(m_selectedRow, 0) == 0;
}

void CServiceAnyWherePage::SaveToConfig(CServiceConfig *config)
{
    if (config == nullptr)
        return;
    if (RecordState() == 'D') {
        ClearAndDisable();
        return;
    }
    UpdateData(TRUE);
    const auto &locations = m_workingCopy.Locations();
    // Alert-all is compared with the copy because its click changes only the check box. For
    // locations the change mark decides, so a deletion counts although its row is gone.
    const bool changed =
        (m_alertAll != 0) != m_workingCopy.IsActive() ||
        std::any_of(locations.begin(), locations.end(), [](const auto &entry) {
            return entry.second.changeState >= SVYLocation::ADDED && entry.second.changeState <= SVYLocation::DELETED;
        });
    if (!changed)
        return;
    CSingleLock lock(&config->GetLock());
    CServiceVYConfig &record = config->GetVYConfig();
    m_workingCopy.SetActive(m_alertAll != 0);
    // The whole record is overwritten below, so its present state is taken over first. Otherwise
    // the state from the time of loading would replace it.
    m_workingCopy.SetState(record.GetState());
    // The services dialog compares the modified mask before and after this call to learn what a
    // page saved, so the bit is set only when something changed.
    config->SetModified(SERVICE_MODIFIED_VY);
    // The copy goes over with its change marks and deleted locations, not just the rows shown.
    record = m_workingCopy;
}
