/*
 * Edits what happens to a caller when the mailbox takes no messages: disconnect, or forward to a
 * number. SetConfig copies the record into the controls, and UpdateDepositOptions then opens only
 * those the deposit box and the forward radio allow. Clicks and edits mark the page through
 * SetDirty unless m_updating is set. ValidateDialog and SaveToConfig first call UpdateData(TRUE),
 * which moves the controls into the three members they work on.
 */
#include "dialogs/ServiceVMGreetingOnly.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"

namespace {

constexpr int kDisableDepositId = 1114;
constexpr int kDisconnectId = 1115;
constexpr int kForwardId = 1116;
constexpr int kDestinationId = 1117;

constexpr int kTitleString = 157;
constexpr int kNoDestinationString = 159;

// The radios' index (0 disconnect, 1 forward, -1 none) as the record's action.
int ActionOf(int index)
{
    switch (index) {
    case 0:
        return CServiceVMGreetingOnlyConfig::ACTION_DISCONNECT;
    case 1:
        return CServiceVMGreetingOnlyConfig::ACTION_FORWARD;
    // DDX_Radio gives -1 while neither radio is checked, which is stored as no action.
    default:
        return CServiceVMGreetingOnlyConfig::ACTION_NONE;
    }
}

const SDialogTemplate kTemplate = [] {
    constexpr DWORD kTab = WS_TABSTOP;
    SDialogTemplate page{CServiceVMGreetingOnly::IDD,
                         "Greeting Only Mailbox",
                         WS_CHILD | DS_CONTROL | DS_SETFONT,
                         {0, 0, 300, 245},
                         "MS Shell Dlg",
                         8,
                         {},
                         WS_EX_CONTROLPARENT};
    // The order matters for the radios: WS_GROUP on the disconnect radio starts their group and
    // WS_GROUP on the edit ends it. DDX_Radio counts within that group, so disconnect is 0 and
    // forward is 1, as ActionOf and ValidateDialog expect.
    page.items = {
        {"Static", CServicePage::kTitleId, "", SS_LEFT, {0, 0, 300, 14}},
        {"Button", -1, "Greeting Only Mailbox ", BS_GROUPBOX, {5, 20, 295, 90}},
        {"Button",
         kDisableDepositId,
         "Disable Message Deposit",
         BS_AUTOCHECKBOX | WS_GROUP | kTab,
         {15, 35, 290, 45}},
        {"Button",
         kDisconnectId,
         "Disconnect call after greeting",
         BS_AUTORADIOBUTTON | WS_GROUP | kTab,
         {25, 50, 290, 60}},
        {"Button", kForwardId, "Forward call after greeting to: ", BS_AUTORADIOBUTTON, {25, 66, 150, 76}},
        {"Edit", kDestinationId, "", ES_AUTOHSCROLL | WS_BORDER | WS_GROUP | kTab, {155, 65, 290, 77}},
        {"Static",
         -1,
         "Greeting Only Mailbox: Allows you to disable the caller\u2019s ability to leave a message. ",
         SS_LEFT | WS_GROUP,
         {5, 200, 295, 240}},
    };
    for (SDialogItem &item : page.items)
        item.style |= WS_VISIBLE;
    return page;
}();

} // namespace

CServiceVMGreetingOnly::CServiceVMGreetingOnly() : CServicePage(IDD)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &kTemplate);
    OnCommand(kDisableDepositId,
              [this] { UpdateDepositOptions(IsDlgButtonChecked(kDisableDepositId) == BST_CHECKED); });
    // Each radio says by a flag whether it forwards, so OnAction need not read the buttons.
    OnCommand(kDisconnectId, [this] { OnAction(false); });
    OnCommand(kForwardId, [this] { OnAction(true); });
    OnCommand(
        kDestinationId, [this] { OnChanged(); }, EN_CHANGE);
}

BOOL CServiceVMGreetingOnly::OnInitDialog()
{
    CServicePage::OnInitDialog();
    ShowTitle(kTitleString);
    return TRUE;
}

void CServiceVMGreetingOnly::DoDataExchange(CDataExchange *dx)
{
    CServicePage::DoDataExchange(dx);
    DDX_Check(dx, kDisableDepositId, m_depositDisabled);
    DDX_Radio(dx, kDisconnectId, m_action);
    DDX_Text(dx, kDestinationId, m_forwardDestination);
}

CServiceVMGreetingOnlyConfig CServiceVMGreetingOnly::ReadRecord() const
{
    return ReadConfig<CServiceVMGreetingOnlyConfig>(
        [](CServiceConfig &config) { return config.GetVMGreetingOnlyConfig(); });
}

void CServiceVMGreetingOnly::SetConfig(CServiceConfig *config)
{
    CServicePage::SetConfig(config);
    if (config == nullptr || !HasWindow())
        return;
    // Setting the number's text raises EN_CHANGE, and without the flag each load would mark the
    // page as changed by the user.
    m_updating = true;
    const CServiceVMGreetingOnlyConfig record = ReadRecord();
    if (record.GetState() == 'D') {
        m_updating = false;
        ClearAndDisable();
        return;
    }
    // All four controls are opened first; UpdateDepositOptions closes again those the record does
    // not allow.
    EnableControls();
    CheckDlgButton(kDisableDepositId, record.GetDisableMessageDeposit() ? BST_CHECKED : BST_UNCHECKED);
    const int action = record.GetDisableMessageDepositAction();
    // The two radios are set one by one, so an action that is neither disconnect nor forward
    // leaves both unchecked.
    CheckDlgButton(kDisconnectId,
                   action == CServiceVMGreetingOnlyConfig::ACTION_DISCONNECT ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kForwardId,
                   action == CServiceVMGreetingOnlyConfig::ACTION_FORWARD ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kDestinationId, record.GetForwardDestination());
    // This must follow the radios, because the state of the number is read from the forward radio.
    // With deposit disabled and disconnect stored, the radios are open and the number is closed.
    UpdateDepositOptions(record.GetDisableMessageDeposit());
    m_updating = false;
}

void CServiceVMGreetingOnly::UpdateDepositOptions(bool depositDisabled)
{
    if (!HasWindow())
        return;
    for (int id : {kDisconnectId, kForwardId})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), depositDisabled);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDestinationId),
                   depositDisabled && IsDlgButtonChecked(kForwardId) == BST_CHECKED);
    // The comparison is with the stored record, so a click that returns the box to its stored
    // state marks nothing. It does not take back a mark set by an earlier click.
    if (!m_updating && depositDisabled != ReadRecord().GetDisableMessageDeposit())
        SetDirty(1);
}

void CServiceVMGreetingOnly::EnableAll(bool enable)
{
    if (!HasWindow())
        return;
    for (int id : {kDisableDepositId, kDisconnectId, kForwardId, kDestinationId})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void CServiceVMGreetingOnly::OnAction(bool forward)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, kDestinationId), forward);
    // Unlike the deposit box, a radio is not compared with the stored record: each click counts as
    // a change outside an update.
    OnChanged();
}

void CServiceVMGreetingOnly::OnChanged()
{
    if (!m_updating)
        SetDirty(1);
}

void CServiceVMGreetingOnly::ClearControls()
{
    if (!HasWindow())
        return;
    // Emptying the number raises EN_CHANGE, so the flag is held meanwhile and then put back to
    // what the caller had.
    const bool updating = m_updating;
    m_updating = true;
    CheckDlgButton(kDisconnectId, BST_UNCHECKED);
    CheckDlgButton(kForwardId, BST_UNCHECKED);
    SetDlgItemText(kDestinationId, "");
    CheckDlgButton(kDisableDepositId, BST_UNCHECKED);
    m_updating = updating;
}

bool CServiceVMGreetingOnly::ValidateDialog()
{
    UpdateData(TRUE);
    // Index 1 is the forward radio. The number is checked only when it will be used, so an empty
    // one does not block disconnecting or an enabled deposit.
    if (m_depositDisabled != BST_CHECKED || m_action != 1)
        return true;
    return CleanPhoneNumber(kDestinationId, kNoDestinationString, m_forwardDestination);
}

void CServiceVMGreetingOnly::SaveToConfig(CServiceConfig *config)
{
    if (config == nullptr)
        return;
    UpdateData(TRUE);
    // The record is built anew from the controls. The number is stored even when disconnect is
    // chosen or deposit is allowed, so it is there again when the user returns to forwarding.
    CServiceVMGreetingOnlyConfig record;
    record.SetState('E');
    record.SetDisableMessageDeposit(m_depositDisabled == BST_CHECKED);
    record.SetForwardDestination(m_forwardDestination);
    record.SetDisableMessageDepositAction(ActionOf(m_action));
    StoreServiceRecord(*config, config->GetVMGreetingOnlyConfig(), record, SERVICE_MODIFIED_VM_GREETING_ONLY);
}
