/*
 * Runs an express profile page from its row: the constructor ties the row's switches and edits to
 * handlers, and a load, a click, a check and a save then work through the same lists of control
 * ids. SetConfig copies the record, lets the derived page fill the controls and decides whether
 * they are open. ValidateDialog and SaveToConfig wrap the derived page's Validate and Save. The
 * m_updating flag keeps changes made by code from counting as the user's.
 */
#include "dialogs/ServiceTPXProfilePage.h"

#include "core/ResourceLoader.h"
#include "core/Utils.h"

#include "platform/ui/Controls.h"

// The caller's items land between the group box and the description, and that order is also the
// tab order. WS_VISIBLE is added to each item at the end, so callers leave it out.
SDialogTemplate TPXPageTemplate(UINT id, const std::string &name, std::vector<SDialogItem> items,
                                const std::string &description)
{
    SDialogTemplate page{id, name, WS_CHILD | DS_CONTROL | DS_SETFONT, {0, 0, 300, 245}, "MS Shell Dlg", 8,
                         {}, WS_EX_CONTROLPARENT};
    page.items = {{"Static", CServicePage::kTitleId, "", SS_LEFT, {0, 0, 300, 14}},
                  {"Button", -1, name, BS_GROUPBOX, {5, 20, 295, 190}}};
    page.items.insert(page.items.end(), items.begin(), items.end());
    page.items.push_back({"Static", -1, description, SS_LEFT | WS_GROUP, {5, 200, 295, 240}});
    for (SDialogItem &item : page.items)
        item.style |= WS_VISIBLE;
    return page;
}

// The page keeps a reference to the row, and the handlers refer to its switches, so the row must
// outlive the page and its vectors must not change.
CServiceTPXProfilePage::CServiceTPXProfilePage(const SProfileRow &row) : CServicePage(row.dialogId), m_row(row)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &m_row.dialogTemplate);
    for (const SSwitch &control : m_row.switches) {
        OnCommand(control.first, [this, &control] { OnSwitchClicked(control, 0); });
        if (control.second != 0)
            OnCommand(control.second, [this, &control] { OnSwitchClicked(control, 1); });
    }
    for (int id : m_row.edits)
        OnCommand(id, [this] { MarkChanged(); }, EN_CHANGE);
}

BOOL CServiceTPXProfilePage::OnInitDialog()
{
    CServicePage::OnInitDialog();
    // EM_LIMITTEXT restricts typing only; a longer text set by code is still shown whole.
    if (m_row.editLimit > 0)
        for (int id : m_row.edits)
            ::SendMessage(::GetDlgItem(m_hWnd, id), EM_LIMITTEXT, static_cast<WPARAM>(m_row.editLimit), 0);
    ShowTitle(m_row.titleId);
    return TRUE;
}

CServiceTPXConfig CServiceTPXProfilePage::ReadRecord() const
{
    return ReadConfig<CServiceTPXConfig>([](CServiceConfig &config) { return config.GetTPXConfig(); });
}

void CServiceTPXProfilePage::SetConfig(CServiceConfig *config)
{
    CServicePage::SetConfig(config);
    if (config == nullptr || !HasWindow())
        return;
    const bool updating = m_updating;
    m_updating = true;
    const CServiceTPXConfig record = ReadRecord();
    if (record.GetEnabledState() == 'D') {
        ClearAndDisable();
        m_updating = updating;
        return;
    }
    EnableControls();
    m_updating = true;
    LoadFields(record);
    // The record's active profile decides, so the pages of the other profiles show their values
    // greyed. This comes after EnableControls, which opens the controls whatever the profile.
    if (record.GetActiveProfile() == m_row.profile)
        FollowSwitches();
    else
        DisableControls();
    m_updating = updating;
}

void CServiceTPXProfilePage::EnableAll(bool enable)
{
    if (!HasWindow())
        return;
    for (int id : m_row.edits)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
    for (const SSwitch &control : m_row.switches)
        for (int id : {control.first, control.second})
            if (id != 0)
                ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void CServiceTPXProfilePage::EnableControls()
{
    EnableAll(true);
    // The edits follow their check boxes and radios, without the page becoming dirty.
    const bool updating = m_updating;
    m_updating = true;
    FollowSwitches();
    m_updating = updating;
}

void CServiceTPXProfilePage::DisableControls() { EnableAll(false); }

void CServiceTPXProfilePage::ClearControls()
{
    if (!HasWindow())
        return;
    const bool updating = m_updating;
    m_updating = true;
    for (int id : m_row.edits)
        SetDlgItemText(id, "");
    for (const SSwitch &control : m_row.switches)
        for (int id : {control.first, control.second})
            if (id != 0)
                CheckDlgButton(id, BST_UNCHECKED);
    m_updating = updating;
}

void CServiceTPXProfilePage::Follow(const SSwitch &control)
{
    if (!HasWindow())
        return;
    // A checked box opens its followers. For a pair of radios the first one closes them, so they
    // are open with the second radio checked and also with neither.
    const bool on = control.second == 0 ? IsChecked(control.first) : !IsChecked(control.first);
    for (int id : control.followers)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

void CServiceTPXProfilePage::FollowSwitches()
{
    for (const SSwitch &control : m_row.switches)
        Follow(control);
}

void CServiceTPXProfilePage::OnSwitchClicked(const SSwitch &control, int clicked)
{
    // The followers are updated before the early return, because they must match the radios even
    // when the choice equals the stored one. With 1 stored, a click on the second radio leaves the
    // page unmarked and a click on the first marks it.
    Follow(control);
    // A radio that picks what is stored changes nothing.
    if (control.stored != nullptr && !m_updating && control.stored(ReadRecord()) == clicked)
        return;
    MarkChanged();
}

int CServiceTPXProfilePage::RadioIndex(int first, int second) const
{
    if (IsChecked(first))
        return 0;
    return IsChecked(second) ? 1 : -1;
}

bool CServiceTPXProfilePage::ValidateDialog()
{
    // The checks write cleaned texts into the edits, which raises EN_CHANGE; the flag keeps that
    // from marking the page.
    const bool updating = m_updating;
    m_updating = true;
    const SFailure failure = Validate();
    m_updating = updating;
    if (failure.message == 0)
        return true;
    FailValidation(failure.control, ResourceLoader::GetString(failure.message));
    return false;
}

void CServiceTPXProfilePage::SaveToConfig(CServiceConfig *config)
{
    if (config != nullptr && HasWindow())
        Save(*config);
}

bool CServiceTPXProfilePage::AddressRejected(int id, bool required)
{
    std::string address = ValidateEmailAddress(GetDlgItemText(id));
    // The strict check runs only for a required address and can empty it, so the text is written
    // back afterwards. An address that is not required keeps its cleaned form and is never
    // rejected.
    const bool rejected = required && !CUtils::ValidateEmailAddress(address);
    SetDlgItemText(id, address);
    return rejected;
}

CServiceTPXProfilePage::SCleaned CServiceTPXProfilePage::CleanNumber(int id, bool writeBack)
{
    const std::string typed = GetDlgItemText(id);
    SCleaned cleaned{FilterPhoneNumber(typed), false};
    // Only the lengths are compared: 12 characters typed and 10 kept counts as shortened.
    cleaned.shortened = cleaned.text.size() < typed.size();
    if (writeBack)
        SetDlgItemText(id, cleaned.text);
    return cleaned;
}
