/*
 * Runs seven on/off service pages from one static table. The constructor takes the row for its
 * kind, registers that row's dialog template and ties the radios to OnSwitch. SetConfig decides
 * whether an update concerns the page and starts LoadConfig, which copies the record through the
 * row's read function and sets the controls from it. SaveToConfig goes the other way, from the
 * controls through an SRecord to the row's write function. m_updating is up during a load or a
 * clear, so that OnSwitch does not take the page's own changes for the user's.
 */
#include "dialogs/ServiceSwitchPage.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"

#include <array>

namespace {

constexpr int kRingReminderId = 1043;

// How a page loads: by its load message, and only when the update names its service (the line
// ID delivery pages keep their radios disabled until the service's settings were read); at once
// under the same condition; or at once on every update (do not disturb).
enum class ELoad { Message, MessageLineId, Direct, Always };

using SShown = CServiceSwitchPage::SRecord;

// The getter is a template argument, so each instantiation is a plain function that fits the row's
// read pointer. The middle value is false because only do not disturb has a ring reminder.
template <class Record, Record &(CServiceConfig::*Get)()> SShown ReadSwitch(CServiceConfig &config)
{
    const Record &record = (config.*Get)();
    return {record.IsActive(), false, record.GetState()};
}

template <class Record, Record &(CServiceConfig::*Get)()>
void WriteSwitch(CServiceConfig &config, const SShown &shown, std::uint32_t bit)
{
    Record record;
    record.SetActive(shown.active);
    StoreServiceRecord(config, (config.*Get)(), record, bit);
}

SShown ReadDoNotDisturb(CServiceConfig &config)
{
    const CServiceDNDConfig &record = config.GetDNDConfig();
    return {record.IsActive(), record.GetRingSplash(), record.GetState()};
}

void WriteDoNotDisturb(CServiceConfig &config, const SShown &shown, std::uint32_t bit)
{
    CServiceDNDConfig record;
    record.SetActive(shown.active);
    record.SetRingSplash(shown.ringSplash);
    StoreServiceRecord(config, config.GetDNDConfig(), record, bit);
}

} // namespace

// One page's fixed data. The rows live in the static table of PageRows, so a page can hold a
// reference to its row and register a pointer to its template.
struct CServiceSwitchPage::SPageRow {
    UINT dialogId;
    int titleId;
    std::size_t flagIndex;
    std::uint32_t bit;
    int onId, offId;
    ELoad load;
    const char *name;
    const char *label;
    const char *description;
    SShown (*read)(CServiceConfig &);
    void (*write)(CServiceConfig &, const SShown &, std::uint32_t);
    SDialogTemplate dialogTemplate;
};

namespace {

using SPageRow = CServiceSwitchPage::SPageRow;

SDialogTemplate PageTemplate(const SPageRow &row)
{
    SDialogTemplate page{row.dialogId, row.name, WS_CHILD | DS_CONTROL | DS_SETFONT, {0, 0, 300, 245}, "MS Shell Dlg",
                         8, {}, WS_EX_CONTROLPARENT};
    // Off must directly follow On: DDX_Radio counts the buttons of the group that WS_GROUP opens
    // at On, giving 0 for On and 1 for Off. The next item with WS_GROUP, the ring reminder or the
    // description, closes the group.
    page.items = {{"Static", CServicePage::kTitleId, "", SS_LEFT, {0, 0, 300, 14}},
                  {"Button", -1, row.name, BS_GROUPBOX, {5, 20, 295, 100}},
                  {"Static", -1, row.label, SS_LEFT, {15, 35, 150, 45}},
                  {"Button", row.onId, "On", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, {160, 35, 200, 45}},
                  {"Button", row.offId, "Off", BS_AUTORADIOBUTTON, {210, 35, 250, 45}}};
    if (row.load == ELoad::Always)
        page.items.push_back({"Button", kRingReminderId, "Play Ring Reminder when a call is forwarded",
                              BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, {15, 55, 290, 65}});
    page.items.push_back({"Static", -1, row.description, SS_LEFT | WS_GROUP, {5, 200, 295, 240}});
    for (SDialogItem &item : page.items)
        item.style |= WS_VISIBLE;
    return page;
}

// The rows stand in the order of ESwitchPage, since the constructor uses the enum value as the
// index: InternalLineId is 3 and gets the fourth row, dialog 214. A new kind needs its row at the
// same position and a larger array size.
const std::array<SPageRow, 7> &PageRows()
{
    static const std::array<SPageRow, 7> table = [] {
        std::array<SPageRow, 7> rows{{
            {179, 112, SERVICE_INDEX_ACB, SERVICE_MODIFIED_ACB, 1000, 1001, ELoad::Message, "Automatic Callback",
             "Automatic Callback",
             "Automatic Callback: Allows you to monitor a busy party in your group and automatically establish a "
             "call when the busy party is available.",
             ReadSwitch<CServiceACBConfig, &CServiceConfig::GetACBConfig>,
             WriteSwitch<CServiceACBConfig, &CServiceConfig::GetACBConfig>, {}},
            {192, 115, SERVICE_INDEX_CALL_WAITING, SERVICE_MODIFIED_CALL_WAITING, 1008, 1009, ELoad::Message,
             "Call Waiting", "Call Waiting", "Call Waiting: Answer a call while already on another call.",
             ReadSwitch<CServiceCallWaitingConfig, &CServiceConfig::GetCallWaitingConfig>,
             WriteSwitch<CServiceCallWaitingConfig, &CServiceConfig::GetCallWaitingConfig>, {}},
            {284, 105, SERVICE_INDEX_ECLID, SERVICE_MODIFIED_ECLID, 1006, 1007, ELoad::MessageLineId,
             "External Calling Line ID Delivery", "External Calling Line ID Delivery",
             "External Calling Line ID Delivery: Provides Calling Line ID information of an external caller.",
             ReadSwitch<CServiceECLIDConfig, &CServiceConfig::GetECLIDConfig>,
             WriteSwitch<CServiceECLIDConfig, &CServiceConfig::GetECLIDConfig>, {}},
            {214, 109, SERVICE_INDEX_ICLID, SERVICE_MODIFIED_ICLID, 1048, 1049, ELoad::MessageLineId,
             "Internal Calling Line ID Delivery", "Internal Calling Line ID Delivery",
             "Internal Calling Line ID Delivery: Provide Calling Line ID information of group member when called.",
             ReadSwitch<CServiceICLIDConfig, &CServiceConfig::GetICLIDConfig>,
             WriteSwitch<CServiceICLIDConfig, &CServiceConfig::GetICLIDConfig>, {}},
            {183, 10088, SERVICE_INDEX_CLIDB, SERVICE_MODIFIED_CLIDB, 1039, 1040, ELoad::Direct,
             "Calling Line ID Delivery Blocking", "Block Outgoing Calling Line ID",
             "Calling Line ID Delivery Blocking: Block your number from being shown when calling other numbers. "
             "Members of your group can still see your number when they are called.",
             ReadSwitch<CServiceCLIDBConfig, &CServiceConfig::GetCLIDBConfig>,
             WriteSwitch<CServiceCLIDBConfig, &CServiceConfig::GetCLIDBConfig>, {}},
            {181, 10087, SERVICE_INDEX_ACR, SERVICE_MODIFIED_ACR, 1037, 1038, ELoad::Direct,
             "Anonymous Call Rejection", "Anonymous Call Rejection",
             "Anonymous Call Rejection: Prevent a caller from reaching you when the caller has explicitly "
             "restricted his/her number.",
             ReadSwitch<CServiceACRConfig, &CServiceConfig::GetACRConfig>,
             WriteSwitch<CServiceACRConfig, &CServiceConfig::GetACRConfig>, {}},
            {165, 10073, SERVICE_INDEX_DND, SERVICE_MODIFIED_DND, 1041, 1042, ELoad::Always, "Do Not Disturb",
             "Do Not Disturb",
             "Do Not Disturb: Automatically forward your calls to your voice messaging service, if configured, "
             "otherwise the caller hears a busy tone.",
             ReadDoNotDisturb, WriteDoNotDisturb, {}},
        }};
        // Templates are filled in a second pass because PageTemplate reads the finished fields of
        // the row.
        for (SPageRow &row : rows)
            row.dialogTemplate = PageTemplate(row);
        return rows;
    }();
    return table;
}

} // namespace

CServiceSwitchPage::CServiceSwitchPage(ESwitchPage kind)
    : CServicePage(PageRows()[static_cast<std::size_t>(kind)].dialogId), m_row(PageRows()[static_cast<std::size_t>(kind)])
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &m_row.dialogTemplate);
    OnCommand(m_row.onId, [this] { OnSwitch(true); });
    OnCommand(m_row.offId, [this] { OnSwitch(false); });
    if (m_row.load == ELoad::Always)
        OnCommand(kRingReminderId, [this] { MarkChanged(); });
    LoadOnMessage([this] { LoadConfig(); });
}

int CServiceSwitchPage::GetDialogId() { return static_cast<int>(m_row.dialogId); }

BOOL CServiceSwitchPage::OnInitDialog()
{
    CServicePage::OnInitDialog();
    ShowTitle(m_row.titleId);
    return TRUE;
}

void CServiceSwitchPage::DoDataExchange(CDataExchange *dx)
{
    CServicePage::DoDataExchange(dx);
    // m_radio is 0 for On, 1 for Off and -1 for neither. LoadConfig sets the controls and not
    // these members, so UpdateData(FALSE) after a load would put older values back on the screen.
    DDX_Radio(dx, m_row.onId, m_radio);
    if (m_row.load == ELoad::Always)
        DDX_Check(dx, kRingReminderId, m_ringReminder);
}

CServiceSwitchPage::SRecord CServiceSwitchPage::ReadRecord() const { return ReadConfig<SRecord>(m_row.read); }

void CServiceSwitchPage::SetConfig(CServiceConfig *config)
{
    CServicePage::SetConfig(config);
    if (config == nullptr)
        return;
    if (m_row.load != ELoad::Always) {
        CSingleLock lock(&config->GetLock());
        if (!config->GetServiceFlags()[m_row.flagIndex])
            return;
    }
    // SendMessage returns only after the window has handled the message, on the thread that owns
    // the window; the direct call loads on the caller's thread.
    if (m_row.load == ELoad::Message || m_row.load == ELoad::MessageLineId)
        SendMessage(WM_LOADCONFIG);
    else
        LoadConfig();
}

// Fills the page in an order that matters: EnableControls enables every control, and only then may
// OnSwitch or the line ID step disable some again. State 'D' skips all of this and leaves the page
// to ClearAndDisable.
void CServiceSwitchPage::LoadConfig()
{
    m_updating = true;
    const SRecord record = ReadRecord();
    if (record.state == 'D') {
        ClearAndDisable();
    } else {
        EnableControls();
        if (m_row.load == ELoad::Always)
            CheckDlgButton(kRingReminderId, record.ringSplash ? BST_CHECKED : BST_UNCHECKED);
        CheckRadioButton(m_row.onId, m_row.offId, record.active ? m_row.onId : m_row.offId);
        // Setting a check mark in code sends no click, so OnSwitch is called by hand to match the
        // reminder to the switch. With active false it disables the reminder but leaves its check
        // mark as loaded.
        if (m_row.load == ELoad::Always)
            OnSwitch(record.active);
        // With state 'H' the choice is shown but both radios are greyed; a state other than 'H' or
        // 'D' leaves them usable.
        if (m_row.load == ELoad::MessageLineId)
            for (int id : {m_row.onId, m_row.offId})
                ::EnableWindow(::GetDlgItem(m_hWnd, id), record.state != 'H');
    }
    m_updating = false;
}

void CServiceSwitchPage::EnableAll(bool enable)
{
    if (!HasWindow())
        return;
    for (int id : {m_row.onId, m_row.offId})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
    if (m_row.load == ELoad::Always)
        ::EnableWindow(::GetDlgItem(m_hWnd, kRingReminderId), enable);
}

void CServiceSwitchPage::OnSwitch(bool on)
{
    if (m_row.load == ELoad::Always) {
        // The ring reminder belongs to the switched-on service.
        ::EnableWindow(::GetDlgItem(m_hWnd, kRingReminderId), on);
        CheckDlgButton(on ? m_row.offId : m_row.onId, BST_UNCHECKED);
    }
    // The mark depends on the stored record: if the service is active, clicking Off marks the
    // page, while clicking On again does not. Going back to the stored choice does not take an
    // earlier mark away.
    if (!m_updating && ReadRecord().active != on)
        SetDirty(1);
}

void CServiceSwitchPage::ClearControls()
{
    if (!HasWindow())
        return;
    // The old value is put back instead of false, so a clear that runs inside a load leaves the
    // flag up for the rest of that load.
    const bool updating = m_updating;
    m_updating = true;
    CheckDlgButton(m_row.onId, BST_UNCHECKED);
    CheckDlgButton(m_row.offId, BST_UNCHECKED);
    if (m_row.load == ELoad::Always)
        CheckDlgButton(kRingReminderId, BST_UNCHECKED);
    m_updating = updating;
}

void CServiceSwitchPage::SaveToConfig(CServiceConfig *config)
{
    if (config == nullptr)
        return;
    UpdateData(TRUE);
    SRecord shown;
    // Neither radio checked gives -1, which is saved as off just like 1. On pages without the
    // reminder m_ringReminder stays 0 and their write function ignores it.
    shown.active = m_radio == 0;
    shown.ringSplash = m_ringReminder == BST_CHECKED;
    m_row.write(*config, shown, m_row.bit);
}
