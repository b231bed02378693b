/*
 * Shows the simultaneous ringing record in radio buttons and an editable list, and writes it back
 * as part of validation. SetConfig sends the load message, LoadConfig copies the record under the
 * lock and fills the controls, and the handlers mark the page dirty. ValidateDialog has
 * ApplyChangesToConfig write a trial into the live record, checks the result, and then either
 * undoes it or stores in the rows the numbers the record now knows them by. A row's item data owns
 * a heap SRowNumber, or is null for a row never applied, so a row must be released before it is
 * deleted.
 */
#include "dialogs/ServiceSimRingPage.h"

#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "core/ServiceSRConfig.h"
#include "core/Utils.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kOnId = 1067;
constexpr int kOffId = 1068;
constexpr int kNoRingOnCallId = 1018;
constexpr int kRingAlwaysId = 1019;
constexpr int kListId = 1052;
constexpr int kAddId = 1060;
constexpr int kDeleteId = 1062;

constexpr int kTitleString = 110;
constexpr int kEmptyListOnString = 135;
constexpr int kLastNumberString = 137;
constexpr int kNumberColumnString = 139;
constexpr int kConfirmationColumnString = 141;
constexpr int kPlaceholderString = 239;
constexpr int kTooLongString = 262;
constexpr int kTruncatedString = 265;
constexpr int kCheckTipString = 298;
constexpr int kNumberTipString = 299;
constexpr int kNoNumberString = 10080;
constexpr UINT kCheckBoxBitmap = 184;
// The test is for more than this, so 32 characters pass and 33 fail.
constexpr std::size_t kLongestNumber = 32;
// The editor that closed without a number leaves its row this long before the row goes.
constexpr UINT_PTR kRemoveRowTimer = 1;
constexpr UINT kRemoveRowDelay = 100;

SDialogTemplate PageTemplate()
{
    constexpr DWORD kTab = WS_TABSTOP;
    SDialogTemplate page{CServiceSimRingPage::IDD, "Simultaneous Ringing", WS_CHILD | DS_CONTROL | DS_SETFONT,
                         {0, 0, 300, 245}, "MS Shell Dlg", 8, {}, WS_EX_CONTROLPARENT};
    // The order of the radios matters. A group runs from one WS_GROUP item to the next, and
    // DDX_Radio numbers its buttons from the first, so Off is 0 and On is 1, kNoRingOnCallId is 0
    // and kRingAlwaysId is 1; LoadConfig and ApplyChangesToConfig count on this.
    page.items = {
        {"Static", CServicePage::kTitleId, "", SS_LEFT, {0, 0, 300, 14}},
        {"Static", -1, "Simultaneous Ring", SS_LEFT, {15, 33, 125, 43}},
        {"Button", kOffId, "Off", BS_AUTORADIOBUTTON | WS_GROUP | kTab, {130, 33, 170, 43}},
        {"Button", kOnId, "On", BS_AUTORADIOBUTTON, {180, 33, 220, 43}},
        {"Static", -1, "How to handle incoming calls", SS_LEFT | WS_GROUP, {15, 50, 290, 60}},
        {"Button", kNoRingOnCallId, "Don't ring my Simultaneous Ring Numbers if I'm already on a call",
         BS_AUTORADIOBUTTON | WS_GROUP | kTab, {20, 62, 290, 72}},
        {"Button", kRingAlwaysId, "Ring all my Simultaneous Ring Numbers for all incoming calls", BS_AUTORADIOBUTTON,
         {20, 74, 290, 84}},
        {"Static", -1, "Sim Ring Phone List:", SS_LEFT | WS_GROUP, {15, 92, 200, 102}},
        {"SysListView32", kListId, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | kTab,
         {15, 104, 230, 188}},
        {"Button", kAddId, "Add", BS_PUSHBUTTON | kTab, {238, 104, 290, 118}},
        {"Button", kDeleteId, "Delete", BS_PUSHBUTTON | kTab, {238, 122, 290, 136}},
        {"Static", -1,
         "Simultaneous Ringing: Allows you to list numbers you would like to ring in addition to your business phone "
         "when you receive a call.",
         SS_LEFT, {5, 200, 295, 240}},
        // Last, so that it lies under the controls it frames.
        {"Button", -1, "Simultaneous Ringing", BS_GROUPBOX, {5, 20, 295, 195}}};
    for (SDialogItem &item : page.items)
        item.style |= WS_VISIBLE;
    return page;
}

const SDialogTemplate &Template()
{
    static const SDialogTemplate page = PageTemplate();
    return page;
}

} // namespace

CServiceSimRingPage::CServiceSimRingPage() : CServicePage(IDD)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    OnCommand(kOnId, [this] { OnSwitchOn(); });
    OnCommand(kOffId, [this] { OnSwitchOff(); });
    OnCommand(kNoRingOnCallId, [this] { OnSettingChanged(); });
    OnCommand(kRingAlwaysId, [this] { OnSettingChanged(); });
    OnCommand(kAddId, [this] { OnAdd(); });
    OnCommand(kDeleteId, [this] { OnDelete(); });
    LoadOnMessage([this] { LoadConfig(); });
    OnMessage(CListControlEdit::DestroyedMessage(), [this](WPARAM row, LPARAM) {
        OnEditorClosed(static_cast<int>(row));
        return LRESULT(0);
    });
    OnMessage(CListControlEx::ItemSelectMessage(), [](WPARAM, LPARAM) { return LRESULT(0); });
    // Every edit of a cell counts, even one made while the page loads.
    OnMessage(CListControlEx::ItemChangedMessage(), [this](WPARAM, LPARAM) {
        SetDirty(1);
        return LRESULT(0);
    });
    OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
        if (id == kRemoveRowTimer)
            OnRemoveTimer();
        return LRESULT(0);
    });
    OnMessage(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // A parent gets WM_DESTROY while its child windows still exist, so the item data can still
        // be read and freed here; the list control does not free it.
        if (m_numberList.m_hWnd != nullptr)
            ReleaseAllRows();
        return DefWindowProc(WM_DESTROY, wParam, lParam);
    });
}

CServiceSimRingPage::~CServiceSimRingPage()
{
    // The window goes while this object is still whole: its WM_DESTROY handler uses m_numberList,
    // which no longer exists once the base destructor runs.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

BOOL CServiceSimRingPage::OnInitDialog()
{
    CServicePage::OnInitDialog();
    ShowTitle(kTitleString);
    m_checkTip = ResourceLoader::GetString(kCheckTipString);
    m_numberTip = ResourceLoader::GetString(kNumberTipString);
    m_numberList.Init(kCheckBoxBitmap, ResourceLoader::GetString(kPlaceholderString), false);
    m_numberList.ModifyStyle(LVS_NOCOLUMNHEADER, 0);
    m_numberList.InsertColumn(0, ResourceLoader::GetString(kNumberColumnString), LVCFMT_CENTER,
                              ClientWidth(m_numberList));
    return TRUE;
}

void CServiceSimRingPage::DoDataExchange(CDataExchange *dx)
{
    CServicePage::DoDataExchange(dx);
    DDX_Control(dx, kListId, m_numberList);
    DDX_Radio(dx, kOffId, m_onOff);
    DDX_Radio(dx, kNoRingOnCallId, m_incomingCalls);
}

void CServiceSimRingPage::SetConfig(CServiceConfig *config)
{
    CServicePage::SetConfig(config);
    if (config == nullptr)
        return;
    bool flagged = false;
    {
        // The lock covers only the read of the flag. The load below can open a box, when On meets
        // an empty list, and a caller on another thread that kept the lock would wait in
        // SendMessage while the page's thread waits for the lock in ReadConfig.
        CSingleLock lock(&config->GetLock());
        flagged = config->GetServiceFlags()[SERVICE_INDEX_SR];
    }
    if (flagged)
        SendMessage(WM_LOADCONFIG);
}

void CServiceSimRingPage::LoadConfig()
{
    // The second column is added on the first load only; a later load finds two columns and skips
    // this. A client width of 215 gives 129 and 86.
    if (m_numberList.GetColumnCount() < 2) {
        const int width = ClientWidth(m_numberList);
        m_numberList.SetColumnWidth(0, width * 3 / 5);
        m_numberList.InsertColumn(1, ResourceLoader::GetString(kConfirmationColumnString), LVCFMT_CENTER,
                                  width * 2 / 5);
    }
    m_updating = true;
    const CServiceSRConfig record = ReadConfig<CServiceSRConfig>([](CServiceConfig &config) {
        return config.GetSRConfig();
    });
    if (record.GetState() == 'D') {
        ClearAndDisable();
    } else {
        EnableControls();
        m_onOff = record.IsActive() ? 1 : 0;
        m_incomingCalls = record.GetIncomingCallsMode() ? 1 : 0;
        FillNumberList(record);
        m_deletedNumbers.clear();
        // The radios show the record before its handler runs, so that the On handler's refusal
        // of an empty list stays shown.
        UpdateData(FALSE);
        if (record.IsActive())
            OnSwitchOn();
        else
            OnSwitchOff();
    }
    m_updating = false;
}

void CServiceSimRingPage::FillNumberList(const CServiceSRConfig &record)
{
    ReleaseAllRows();
    // Counts shown rows, not entries: with three entries of which the second is a pending
    // deletion, the third lands in row 1.
    int row = 0;
    for (const SSimRingPhoneNumber &entry : record.GetPhoneNumberList()) {
        // A number deleted but not yet sent is no row: the record already holds its deletion.
        if (entry.IsPending() && !entry.IsPhoneNumberChanged())
            continue;
        m_numberList.AddEditCell(row, 0, entry.GetPhoneNumber(), "", m_numberTip);
        m_numberList.AddCheckBoxCell(row, 1, entry.GetCheckState() == 1 ? 1 : 0, m_checkTip);
        // An unsent addition is known by its current number, another entry by its stored one. A
        // stored number that was edited but not sent thus shows the new number in its cell while
        // the row still remembers the old one.
        auto *number = entry.IsUnsentAddition() ? new SRowNumber{entry.GetPhoneNumber(), true}
                                                : new SRowNumber{entry.GetStoredPhoneNumber(), false};
        m_numberList.SetItemData(row, reinterpret_cast<DWORD_PTR>(number));
        ++row;
    }
}

void CServiceSimRingPage::EnableAll(bool enable)
{
    if (!HasWindow())
        return;
    for (int id : {kOnId, kOffId, kNoRingOnCallId, kRingAlwaysId, kListId, kAddId, kDeleteId})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void CServiceSimRingPage::EnableControls()
{
    EnableAll(true);
    if (!HasWindow())
        return;
    // LoadConfig calls this with the flag already set, so the old value is put back rather than
    // false; otherwise the rest of the load could mark the page dirty.
    const bool updating = m_updating;
    m_updating = true;
    if (IsDlgButtonChecked(kOnId) == BST_CHECKED)
        OnSwitchOn();
    else
        OnSwitchOff();
    m_updating = updating;
}

void CServiceSimRingPage::DisableControls() { EnableAll(false); }

void CServiceSimRingPage::ClearControls()
{
    if (!HasWindow())
        return;
    const bool updating = m_updating;
    m_updating = true;
    for (int id : {kOnId, kOffId, kNoRingOnCallId, kRingAlwaysId})
        CheckDlgButton(id, BST_UNCHECKED);
    ReleaseAllRows();
    m_updating = updating;
}

bool CServiceSimRingPage::IsRecordActive() const
{
    return ReadConfig<bool>([](CServiceConfig &config) { return config.GetSRConfig().IsActive(); });
}

void CServiceSimRingPage::OnSwitchOn()
{
    // On is refused without rows: after the box the radios go back to Off, and the dirty flag is
    // left as it was. A row that still shows the placeholder counts as a row here.
    if (m_numberList.GetItemCount() == 0) {
        m_errorText = ResourceLoader::GetString(kEmptyListOnString);
        ShowValidationError();
        CheckDlgButton(kOnId, BST_UNCHECKED);
        CheckDlgButton(kOffId, BST_CHECKED);
        return;
    }
    for (int id : {kOnId, kOffId, kNoRingOnCallId, kRingAlwaysId, kListId})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
    // Only a move away from the recorded state marks the page; going back to that state does not
    // remove a mark already set.
    if (!m_updating && !IsRecordActive())
        SetDirty(1);
}

void CServiceSimRingPage::OnSwitchOff()
{
    if (!m_updating && IsRecordActive())
        SetDirty(1);
}

void CServiceSimRingPage::OnSettingChanged()
{
    if (!m_updating)
        SetDirty(1);
}

bool CServiceSimRingPage::ShowsPlaceholder(int row) const
{
    // The range check lets callers pass -1: OnAdd does so for an empty list, and OnRemoveTimer
    // when no row is waiting.
    return row >= 0 && row < m_numberList.GetItemCount() &&
           std::string(m_numberList.GetItemText(row, 0)) == ResourceLoader::GetString(kPlaceholderString);
}

void CServiceSimRingPage::OnAdd()
{
    const int rows = m_numberList.GetItemCount();
    // One row waiting for its number is enough.
    if (ShowsPlaceholder(rows - 1))
        return;
    // The cell holds the placeholder itself, so a validation before a number was typed finds a
    // row without digits.
    m_numberList.AddEditCell(rows, 0, ResourceLoader::GetString(kPlaceholderString), "", m_numberTip);
    m_numberList.AddCheckBoxCell(rows, 1, 0, m_checkTip);
    m_numberList.EditLastRowCell(0);
    SetDirty(1);
}

void CServiceSimRingPage::OnDelete()
{
    const int rows = m_numberList.GetItemCount();
    // While On is checked the last row cannot go; with Off checked the list may be emptied.
    if (IsDlgButtonChecked(kOnId) == BST_CHECKED && rows <= 1) {
        m_errorText = ResourceLoader::GetString(kLastNumberString);
        ShowValidationError();
        return;
    }
    POSITION position = m_numberList.GetFirstSelectedItemPosition();
    if (position == nullptr)
        return;
    const int row = m_numberList.GetNextSelectedItem(position);
    if (row < 0 || row >= rows)
        return;
    const SRowNumber *number = RowNumber(row);
    // The record has no entry known for such a row, so there is no deletion to pass on, and the
    // page is not marked here; OnAdd marked it when it made the row.
    if (number == nullptr) {
        m_numberList.DeleteItem(row);
        return;
    }
    // Copied before ReleaseRow frees it; the next ApplyChangesToConfig turns it into a deletion in
    // the record.
    m_deletedNumbers.push_back(*number);
    ReleaseRow(row);
    m_numberList.DeleteItem(row);
    SetDirty(1);
    m_numberList.SetFocus();
    // The same index now names the row that moved up: after row 1 of three goes, the former row 2
    // is selected.
    m_numberList.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CServiceSimRingPage::OnEditorClosed(int row)
{
    if (!ShowsPlaceholder(row))
        return;
    // Only the index is kept, and a second close within the delay replaces it and restarts the
    // timer. Rows may shift before it fires, which is why OnRemoveTimer tests the row again.
    m_closedEditorRow = row;
    SetTimer(kRemoveRowTimer, kRemoveRowDelay);
}

void CServiceSimRingPage::OnRemoveTimer()
{
    KillTimer(kRemoveRowTimer);
    const int row = std::exchange(m_closedEditorRow, -1);
    // The editor closed without a number: its row goes, unless the user filled it meanwhile.
    if (!ShowsPlaceholder(row))
        return;
    ReleaseRow(row);
    m_numberList.DeleteItem(row);
}

CServiceSimRingPage::SRowNumber *CServiceSimRingPage::RowNumber(int row) const
{
    return reinterpret_cast<SRowNumber *>(m_numberList.GetItemData(row));
}

void CServiceSimRingPage::ReleaseRow(int row)
{
    delete RowNumber(row);
    // Cleared so that a second release deletes null, which does nothing, instead of freed memory.
    m_numberList.SetItemData(row, 0);
}

void CServiceSimRingPage::ReleaseAllRows()
{
    for (int row = 0; row < m_numberList.GetItemCount(); ++row)
        ReleaseRow(row);
    m_numberList.DeleteAllItems();
}

bool CServiceSimRingPage::IsDeletedNumber(const std::string &text) const
{
    return !text.empty() &&
           std::any_of(m_deletedNumbers.begin(), m_deletedNumbers.end(),
                       [&](const SRowNumber &deleted) { return !deleted.unsent && deleted.number == text; });
}

CServiceSRConfig::EEntry CServiceSimRingPage::EntryOf(const SRowNumber &number)
{
    // A row is the entry it came from, whatever numbers other entries have: an addition stays
    // an addition and never takes over a deleted entry of the same number.
    return number.unsent ? CServiceSRConfig::EEntry::Added : CServiceSRConfig::EEntry::Stored;
}

// Meant to run inside ValidateDialog, which resets m_truncated first and afterwards undoes the
// write or takes over m_appliedRows. That caller already holds the lock, so one thread takes it
// twice and the lock must allow that.
void CServiceSimRingPage::ApplyChangesToConfig()
{
    UpdateData(TRUE);
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock lock(&config->GetLock());
    CServiceSRConfig &record = config->GetSRConfig();
    const CServiceSRConfig before = record;
    bool settingsChanged = false;
    if ((record.IsActive() ? 1 : 0) != m_onOff) {
        settingsChanged = true;
        record.SetActive(m_onOff != 0);
    }
    // No radio checked (-1) counts as a change too.
    if ((record.GetIncomingCallsMode() ? 1 : 0) != m_incomingCalls) {
        settingsChanged = true;
        record.SetIncomingCallsMode(m_incomingCalls != 0);
    }
    m_appliedRows.clear();
    for (int row = 0; row < m_numberList.GetItemCount(); ++row) {
        std::string text;
        int checked = 0;
        try {
            text = m_numberList.GetCellText(row, 0);
            checked = m_numberList.GetCheckState(row, 1);
        } catch (const std::runtime_error &) {
            continue;
        }
        const std::string number = FilterPhoneNumber(text);
        // Tested before the empty check, so a cell whose text filters down to nothing still fails
        // validation, while an empty cell is passed over without an error. One character filtered
        // out of 8 leaves 7 and sets the flag.
        if (number.size() < text.size())
            m_truncated = 1;
        if (number.empty())
            continue;
        const SRowNumber *known = RowNumber(row);
        if (known == nullptr)
            record.SetPhoneNumberEntry("", number, checked == 1, true);
        else
            record.SetPhoneNumberEntry(known->number, number, checked == 1, true, EntryOf(*known));
        // A stored row stays known by the server's number even when its cell changes. An addition
        // has no such number: retyped from 5550100 to 5550199, it must be known as 5550199 next
        // time, or the next validation would name it by a number it no longer has.
        if (known == nullptr || known->unsent)
            m_appliedRows.emplace_back(row, number);
    }
    for (const SRowNumber &deleted : m_deletedNumbers)
        record.SetPhoneNumberEntry(deleted.number, "", false, true, EntryOf(deleted));
    if (record.IsEqual(before))
        return;
    config->SetModified(settingsChanged ? SERVICE_MODIFIED_SR : SERVICE_MODIFIED_SR_LIST);
}

bool CServiceSimRingPage::ValidateDialog()
{
    const HWND on = ::GetDlgItem(m_hWnd, kOnId);
    if (on == nullptr) {
        LogEntry(LOG_DEBUG, "CServiceSimRingPage", "ValidateDialog",
                 "Could not get a pointer to the control IDC_SIMUL_RING_ENABLE1\n");
        return false;
    }
    // EnableAll switches the controls together, so a disabled On button stands for a disabled
    // page: it passes, and nothing is written.
    if (!::IsWindowEnabled(on))
        return true;
    UpdateData(TRUE);
    m_truncated = 0;
    CServiceConfig *config = CServiceConfig::GetInstance();
    // Held from the copy to the return, so that other threads that take the lock never see the
    // trial values of a page that then fails.
    CSingleLock lock(&config->GetLock());
    CServiceSRConfig &record = config->GetSRConfig();
    const CServiceSRConfig before = record;
    const std::uint32_t mask = config->GetModifiedMask();
    ApplyChangesToConfig();
    // The first failure decides the message: no number while On, then a number too long, then text
    // lost in filtering.
    int error = 0;
    // The record's list is checked rather than the cells, so entries without a row count too; that
    // is why the length test has to leave out deletions.
    const CServiceSRConfig::PhoneNumberList entries = record.GetPhoneNumberList();
    if (entries.empty() && record.IsActive()) {
        error = kNoNumberString;
    } else if (std::any_of(entries.begin(), entries.end(), [this](const SSimRingPhoneNumber &entry) {
                   // A number on its way out, now or by an earlier validation, may be as long as it is.
                   const bool deleted = (entry.IsPending() && !entry.IsPhoneNumberChanged()) ||
                                        IsDeletedNumber(entry.GetStoredPhoneNumber());
                   return entry.GetPhoneNumber().size() > kLongestNumber && !deleted;
               })) {
        error = kTooLongString;
    } else if (m_truncated != 0) {
        error = kTruncatedString;
        m_updating = false;
    }
    if (error != 0) {
        // Nothing of a page that does not validate may go out with a later send.
        record = before;
        // The old mask is written back whole, so a bit that was waiting before this validation
        // stays. m_deletedNumbers is kept, so the next validation applies the deletions again.
        config->SetModifiedMask(mask);
        m_appliedRows.clear();
        m_refocus = nullptr;
        m_errorText = ResourceLoader::GetString(error);
        return false;
    }
    // The row indexes still hold, since no row is added or removed between the apply and this
    // loop. A row applied for the first time gets its SRowNumber here, marked unsent; a known
    // addition gets its new number.
    for (const auto &[row, number] : m_appliedRows) {
        if (SRowNumber *known = RowNumber(row)) {
            known->number = number;
        } else {
            m_numberList.SetItemData(row, reinterpret_cast<DWORD_PTR>(new SRowNumber{number, true}));
        }
    }
    m_appliedRows.clear();
    // The record now holds these deletions itself, so a later apply need not repeat them.
    m_deletedNumbers.clear();
    return true;
}
