/*
 * Edits the voice mail settings: on or off, which calls go to voice mail, and what happens when a
 * message arrives. SetConfig sends WM_LOADCONFIG, whose handler copies the record into the
 * controls and runs the click handlers, so that a load and a click enable controls by the same
 * rules. While m_updating is set those handlers change only what is enabled and mark nothing.
 * ValidateDialog cleans the addresses and the transfer number in their edits. SaveToConfig builds
 * a new record from the controls and stores it if it differs from the stored one.
 */
#include "dialogs/ServiceVMPage.h"

#include "core/ResourceLoader.h"
#include "core/Utils.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/MessageBox.h"

#include <iterator>
#include <utility>

namespace {

// DoDataExchange passes the first radio of each pair to DDX_Radio, so On is index 0 and Off is 1.
constexpr int kOnId = 1073;
constexpr int kOffId = 1074;
constexpr int kAllCallsId = 1053;
constexpr int kBusyCallsId = 1054;
constexpr int kUnansweredCallsId = 1055;
constexpr int kUnifiedId = 1006;
constexpr int kForwardId = 1007;
constexpr int kWaitingIndicatorId = 1028;
constexpr int kForwardAddressId = 1027;
constexpr int kNotifyId = 1044;
constexpr int kNotifyAddressId = 1016;
constexpr int kCarbonCopyId = 1045;
constexpr int kCarbonCopyAddressId = 1017;
constexpr int kTransferId = 1046;
constexpr int kTransferNumberId = 1018;

// Every control the page enables and disables.
constexpr int kControls[] = {
    kOnId,       kOffId,        kUnifiedId,        kForwardId,       kWaitingIndicatorId,  kForwardAddressId,
    kNotifyId,   kCarbonCopyId, kTransferId,       kNotifyAddressId, kCarbonCopyAddressId, kTransferNumberId,
    kAllCallsId, kBusyCallsId,  kUnansweredCallsId};
// The check boxes whose edit follows them, with that edit.
constexpr std::pair<int, int> kBoxesWithEdits[] = {
    {kNotifyId, kNotifyAddressId}, {kCarbonCopyId, kCarbonCopyAddressId}, {kTransferId, kTransferNumberId}};

constexpr int kTitleString = 117;
constexpr int kForwardAddressString = 133;
constexpr int kNotifyAddressString = 134;
constexpr int kCarbonCopyAddressString = 201;
constexpr int kTransferNumberString = 136;
constexpr int kMailServerWarningString = 155;
constexpr int kCaptionString = 10100;

// Built on the first call and kept until the program ends, because the constructor registers a
// pointer to it.
const SDialogTemplate &PageTemplate()
{
    static const SDialogTemplate page = [] {
        constexpr DWORD kTab = WS_TABSTOP;
        constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_GROUP | kTab;
        constexpr DWORD kBox = BS_AUTOCHECKBOX | WS_GROUP | kTab;
        SDialogTemplate dialog{CServiceVMPage::IDD,
                               "Voice Messaging",
                               WS_CHILD | DS_CONTROL | DS_SETFONT,
                               {0, 0, 300, 250},
                               "MS Shell Dlg",
                               8,
                               {},
                               WS_EX_CONTROLPARENT};
        // Tab order keeps each radio group together; a control with WS_GROUP ends the group before.
        dialog.items = {
            {"Static", CServicePage::kTitleId, "", SS_LEFT, {0, 0, 300, 14}},
            {"Button", -1, "Voice Messaging", BS_GROUPBOX, {5, 20, 295, 215}},
            {"Static", -1, "Voice Messaging", SS_LEFT, {15, 33, 125, 43}},
            {"Button", kOnId, "On", BS_AUTORADIOBUTTON | WS_GROUP | kTab, {130, 32, 170, 42}},
            {"Button", kOffId, "Off", BS_AUTORADIOBUTTON, {180, 32, 220, 42}},
            {"Button", kAllCallsId, "Send All calls to Voice Mail", kBox, {15, 48, 290, 58}},
            {"Button",
             kBusyCallsId,
             "Send Busy calls to Voice Mail",
             BS_AUTOCHECKBOX | kTab,
             {15, 60, 290, 70}},
            {"Button",
             kUnansweredCallsId,
             "Send Unanswered calls to Voice Mail",
             BS_AUTOCHECKBOX | kTab,
             {15, 72, 290, 82}},
            {"Static", -1, "When a voice message arrives...", SS_LEFT | WS_GROUP, {15, 88, 290, 98}},
            {"Button",
             kUnifiedId,
             "Use unified messaging",
             BS_AUTORADIOBUTTON | WS_GROUP | kTab,
             {25, 100, 290, 110}},
            {"Button",
             kForwardId,
             "Forward it to this e-mail address",
             BS_AUTORADIOBUTTON,
             {25, 124, 160, 134}},
            {"Button", kWaitingIndicatorId, "Use Phone Message Waiting Indicator", kBox, {35, 112, 290, 122}},
            {"Edit", kForwardAddressId, "", kEdit, {165, 123, 290, 135}},
            {"Button",
             kNotifyId,
             "Notify me by e-mail of the new voice message at this address",
             kBox,
             {15, 142, 290, 152}},
            {"Edit", kNotifyAddressId, "", kEdit, {25, 154, 290, 166}},
            {"Button",
             kCarbonCopyId,
             "Email a carbon copy of the voice message to : ",
             kBox,
             {15, 172, 175, 182}},
            {"Edit", kCarbonCopyAddressId, "", kEdit, {180, 171, 290, 183}},
            {"Button", kTransferId, "Transfer on '0' to Phone number :", kBox, {15, 192, 175, 202}},
            {"Edit", kTransferNumberId, "", kEdit, {180, 191, 290, 203}},
            {"Static",
             -1,
             "Voice Messaging: Allows you to specify how to handle your voice messages",
             SS_LEFT | WS_GROUP,
             {5, 222, 295, 247}},
        };
        for (SDialogItem &item : dialog.items)
            item.style |= WS_VISIBLE;
        return dialog;
    }();
    return page;
}

} // namespace

CServiceVMPage::CServiceVMPage() : CServicePage(IDD)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &PageTemplate());
    OnCommand(kOnId, [this] { OnOn(); });
    OnCommand(kOffId, [this] { OnOff(); });
    OnCommand(kUnifiedId, [this] { OnProcessing(true); });
    OnCommand(kForwardId, [this] { OnProcessing(false); });
    for (const auto &[box, edit] : kBoxesWithEdits) {
        // The capture box = box copies the id into the handler, since a structured binding cannot
        // be captured by name before C++20.
        OnCommand(box, [this, box = box] { OnBoxWithEdit(box); });
        OnCommand(
            edit, [this] { OnChanged(); }, EN_CHANGE);
    }
    for (int id : {kWaitingIndicatorId, kAllCallsId, kBusyCallsId, kUnansweredCallsId})
        OnCommand(id, [this] { OnChanged(); });
    OnCommand(
        kForwardAddressId, [this] { OnChanged(); }, EN_CHANGE);
    // The load runs as a message handler; SetConfig starts it by sending WM_LOADCONFIG.
    LoadOnMessage([this] { OnLoadConfig(); });
}

BOOL CServiceVMPage::OnInitDialog()
{
    CServicePage::OnInitDialog();
    ShowTitle(kTitleString);
    return TRUE;
}

void CServiceVMPage::DoDataExchange(CDataExchange *dx)
{
    CServicePage::DoDataExchange(dx);
    // A radio pair gives 0 for its first button, 1 for its second and -1 for neither. SaveToConfig
    // relies on this: m_onOff 0 is On and m_processing 1 is forwarding by e-mail.
    DDX_Radio(dx, kOnId, m_onOff);
    DDX_Radio(dx, kUnifiedId, m_processing);
    DDX_Check(dx, kWaitingIndicatorId, m_waitingIndicator);
    DDX_Text(dx, kForwardAddressId, m_forwardAddress);
    DDX_Check(dx, kNotifyId, m_notify);
    DDX_Check(dx, kCarbonCopyId, m_carbonCopy);
    DDX_Check(dx, kTransferId, m_transferOnZero);
    DDX_Text(dx, kNotifyAddressId, m_notifyAddress);
    DDX_Text(dx, kCarbonCopyAddressId, m_carbonCopyAddress);
    DDX_Text(dx, kTransferNumberId, m_transferNumber);
    DDX_Check(dx, kAllCallsId, m_allCalls);
    DDX_Check(dx, kBusyCallsId, m_busyCalls);
    DDX_Check(dx, kUnansweredCallsId, m_unansweredCalls);
}

CServiceVMConfig CServiceVMPage::ReadRecord() const
{
    return ReadConfig<CServiceVMConfig>([](CServiceConfig &config) { return config.GetVMConfig(); });
}

void CServiceVMPage::SetConfig(CServiceConfig *config)
{
    CServicePage::SetConfig(config);
    if (config == nullptr || !HasWindow())
        return;
    {
        // Without the voice mail service flag the page is not loaded and its controls stay as they
        // are. The inner scope ends the lock before the message is sent, because the load handler
        // reads the record under the lock itself.
        CSingleLock lock(&config->GetLock());
        if (!config->GetServiceFlags()[SERVICE_INDEX_VM])
            return;
    }
    // SendMessage returns only after the handler has run, so the controls are filled when
    // SetConfig returns.
    SendMessage(WM_LOADCONFIG);
}

void CServiceVMPage::OnLoadConfig()
{
    // The flag covers the whole load: setting the texts raises EN_CHANGE, and the handlers called
    // below would otherwise mark the page.
    m_updating = true;
    const CServiceVMConfig record = ReadRecord();
    if (record.GetState() == 'D') {
        ClearAndDisable();
        m_updating = false;
        return;
    }
    EnableControls();
    // CheckRadioButton checks one radio of the pair and clears the other; a record without unified
    // messaging shows the forward radio.
    CheckRadioButton(kUnifiedId, kForwardId, record.GetUnifiedMessaging() ? kUnifiedId : kForwardId);
    CheckDlgButton(kWaitingIndicatorId,
                   record.GetUsePhoneMessageWaitingIndicator() ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kForwardAddressId, record.GetVoiceMessageDeliveryEmailAddress());
    // Setting a radio from code does not send its click, so the handler is run to open either the
    // indicator box or the address.
    RunProcessingHandler();
    // The entries must stand in the order of kBoxesWithEdits, because the loop pairs the two by
    // index: i = 1 joins the carbon copy flag and address with their box and edit.
    const struct {
        bool checked;
        const std::string &text;
    } boxes[] = {{record.GetSendVoiceMessageNotifyEmail(), record.GetVoiceMessageNotifyEmailAddress()},
                 {record.GetSendCarbonCopyVoiceMessage(), record.GetVoiceMessageCarbonCopyEmailAddress()},
                 {record.GetTransferOnZeroToPhoneNumber(), record.GetTransferPhoneNumber()}};
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const auto [box, edit] = kBoxesWithEdits[i];
        CheckDlgButton(box, boxes[i].checked ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(edit, boxes[i].text);
        // The box must be set before this call, which opens or closes the edit by the state of the
        // box.
        OnBoxWithEdit(box);
    }
    // On and Off come after the other handlers, because OnOff closes everything but its two
    // radios. Run earlier, its work would be undone when the processing handler and the boxes
    // opened their controls again.
    CheckRadioButton(kOnId, kOffId, record.IsActive() ? kOnId : kOffId);
    if (record.IsActive())
        OnOn();
    else
        OnOff();
    // These three boxes have no followers, so setting their state last does not change what is
    // enabled.
    CheckDlgButton(kAllCallsId, record.GetAlwaysRedirectToVoiceMail() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kBusyCallsId, record.GetBusyRedirectToVoiceMail() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kUnansweredCallsId, record.GetNoAnswerRedirectToVoiceMail() ? BST_CHECKED : BST_UNCHECKED);
    m_updating = false;
}

void CServiceVMPage::Enable(int id, bool enable) { ::EnableWindow(::GetDlgItem(m_hWnd, id), enable); }

bool CServiceVMPage::Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }

void CServiceVMPage::EnableAll(bool enable)
{
    if (!HasWindow())
        return;
    for (int id : kControls)
        Enable(id, enable);
}

void CServiceVMPage::ClearControls()
{
    if (!HasWindow())
        return;
    // The flag is put back to the caller's value rather than to false, since a clear can run in
    // the middle of a load.
    const bool updating = m_updating;
    m_updating = true;
    // Both radios of each pair are cleared too, which CheckRadioButton could not do. DDX_Radio
    // then reads -1, which SaveToConfig takes as not active and as unified messaging.
    for (int id : {kOnId, kOffId, kUnifiedId, kForwardId, kWaitingIndicatorId, kNotifyId, kCarbonCopyId,
                   kTransferId, kAllCallsId, kBusyCallsId, kUnansweredCallsId})
        CheckDlgButton(id, BST_UNCHECKED);
    for (int id : {kForwardAddressId, kNotifyAddressId, kCarbonCopyAddressId, kTransferNumberId})
        SetDlgItemText(id, "");
    m_updating = updating;
}

void CServiceVMPage::OnOn()
{
    // This opens controls regardless of their boxes, so the handlers below must run afterwards to
    // close the edits whose box is unchecked.
    EnableControls();
    // The edits follow their boxes again, without that counting as a change.
    const bool updating = m_updating;
    m_updating = true;
    RunProcessingHandler();
    for (const auto &[box, edit] : kBoxesWithEdits)
        OnBoxWithEdit(box);
    m_updating = updating;
    // Uses the flag as the caller had it: a load marks nothing, and neither does a click on On
    // when the stored record is already active.
    if (!m_updating && !ReadRecord().IsActive())
        SetDirty(1);
}

void CServiceVMPage::OnOff()
{
    // Closes everything and then opens the two radios again, without which the user could not
    // switch back to On. The values stay in the closed controls and are still saved.
    DisableControls();
    Enable(kOnId, true);
    Enable(kOffId, true);
    if (!m_updating && ReadRecord().IsActive())
        SetDirty(1);
}

void CServiceVMPage::RunProcessingHandler()
{
    // With neither radio checked nothing runs, and the indicator box and the address keep the
    // state they had.
    if (Checked(kUnifiedId))
        OnProcessing(true);
    else if (Checked(kForwardId))
        OnProcessing(false);
}

void CServiceVMPage::OnProcessing(bool unified)
{
    // The indicator belongs to unified messaging and the address to forwarding, so exactly one of
    // the two is open.
    Enable(kWaitingIndicatorId, unified);
    Enable(kForwardAddressId, !unified);
    if (m_updating)
        return;
    const CServiceVMConfig record = ReadRecord();
    // Each choice is compared with its own stored flag. If the record delivers to e-mail only, a
    // click on the forward radio marks nothing, while a click on unified does so when the unified
    // flag is not set.
    if (unified ? !record.GetUnifiedMessaging() : !record.GetDeliverToEmailOnly())
        SetDirty(1);
}

void CServiceVMPage::OnBoxWithEdit(int boxId)
{
    // Finds the edit of the given box in the table; an id that is not in it would enable nothing.
    for (const auto &[box, edit] : kBoxesWithEdits)
        if (box == boxId)
            Enable(edit, Checked(box));
    // A box is not compared with the stored record, so checking and unchecking it again still
    // marks the page. During a load the flag keeps this call silent.
    OnChanged();
}

void CServiceVMPage::OnChanged()
{
    if (!m_updating)
        SetDirty(1);
}

// Also serves the forward radio, which guards its address as a check box does. An unchecked
// control passes and its edit is left untouched, whatever it holds.
bool CServiceVMPage::CheckAddress(int boxId, int editId, int errorString)
{
    if (!Checked(boxId))
        return true;
    std::string cleaned = ValidateEmailAddress(GetDlgItemText(editId));
    // The cleaning keeps an address without "@" ("bob.example.com"): an address needs its one "@"
    // between a name and a domain, and anything else is emptied as an invalid address is.
    if (!cleaned.empty())
        CUtils::ValidateEmailAddress(cleaned);
    // Written back before the result is known, so the edit shows the cleaned address on success
    // and is empty on failure. A checked box with an empty edit fails as well.
    SetDlgItemText(editId, cleaned);
    if (!cleaned.empty())
        return true;
    FailValidation(editId, ResourceLoader::GetString(errorString));
    return false;
}

bool CServiceVMPage::CheckTransferNumber()
{
    std::string cleaned;
    // The number is cleaned only while its box is checked. The cleaned copy is dropped here, since
    // SaveToConfig reads the edit again.
    return !Checked(kTransferId) || CleanPhoneNumber(kTransferNumberId, kTransferNumberString, cleaned);
}

bool CServiceVMPage::ValidateDialog()
{
    // Checked fields count also while Off is selected; writing the cleaned texts back is no
    // change of the user's.
    const bool updating = m_updating;
    m_updating = true;
    // The chain stops at the first failure, so the user gets one message at a time and the later
    // edits are not yet cleaned. With a bad notification address the carbon copy address is not
    // looked at.
    const bool valid = CheckAddress(kForwardId, kForwardAddressId, kForwardAddressString) &&
                       CheckAddress(kNotifyId, kNotifyAddressId, kNotifyAddressString) &&
                       CheckAddress(kCarbonCopyId, kCarbonCopyAddressId, kCarbonCopyAddressString) &&
                       CheckTransferNumber();
    m_updating = updating;
    return valid;
}

void CServiceVMPage::SaveToConfig(CServiceConfig *config)
{
    if (config == nullptr)
        return;
    // Brings the current control values into the members; the record below is built from these
    // alone.
    UpdateData(TRUE);
    CServiceVMConfig record;
    record.SetActive(m_onOff == 0);
    // Only index 1 means forwarding; 0 and also -1, when neither radio is checked, are saved as
    // unified messaging.
    if (m_processing == 1)
        record.SetDeliverToEmailOnly(true);
    else
        record.SetUnifiedMessaging(true);
    record.SetUsePhoneMessageWaitingIndicator(m_waitingIndicator == BST_CHECKED);
    // The addresses and the number are stored even when their box is unchecked, so they are shown
    // again at the next load.
    record.SetVoiceMessageDeliveryEmailAddress(m_forwardAddress);
    record.SetSendVoiceMessageNotifyEmail(m_notify == BST_CHECKED);
    record.SetVoiceMessageNotifyEmailAddress(m_notifyAddress);
    record.SetSendCarbonCopyVoiceMessage(m_carbonCopy == BST_CHECKED);
    record.SetVoiceMessageCarbonCopyEmailAddress(m_carbonCopyAddress);
    record.SetTransferOnZeroToPhoneNumber(m_transferOnZero == BST_CHECKED);
    record.SetTransferPhoneNumber(m_transferNumber);
    record.SetAlwaysRedirectToVoiceMail(m_allCalls == BST_CHECKED);
    record.SetBusyRedirectToVoiceMail(m_busyCalls == BST_CHECKED);
    record.SetNoAnswerRedirectToVoiceMail(m_unansweredCalls == BST_CHECKED);

    // A copy is taken so that the comparison and the warning can work without holding the lock.
    CServiceVMConfig stored;
    {
        CSingleLock lock(&config->GetLock());
        stored = config->GetVMConfig();
    }
    // An unchanged page ends here, with no warning shown and nothing marked for sending.
    if (stored.IsEqual(record))
        return;
    // Unified messaging needs the mail server the server does not have yet. The box is open
    // while the reader thread may store what the server sends: no lock is held meanwhile.
    if (!stored.GetMailServerSelection() && record.IsActive() && record.GetUnifiedMessaging())
        ::MessageBox(m_hWnd, ResourceLoader::GetString(kMailServerWarningString).c_str(),
                     ResourceLoader::GetString(kCaptionString).c_str(),
                     MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
    // The record is fetched again under the lock, because the copy made above may have become
    // outdated while the message box was open.
    CSingleLock lock(&config->GetLock());
    CServiceVMConfig &current = config->GetVMConfig();
    // The page has no control for the mail server selection, so it is carried over from the
    // current record; otherwise the new record would replace it with its own initial value.
    record.SetMailServerSelection(current.GetMailServerSelection());
    StoreServiceRecord(*config, current, record, SERVICE_MODIFIED_VM);
}
