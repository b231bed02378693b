/*
 * Runs four call-redirecting pages from one class, each instance bound to a row of a static table
 * that supplies its control IDs, texts and the functions reading and writing its record. A load
 * copies the record into the controls with m_updating raised, so that the On/Off and rings
 * handlers do not take it for an edit. Validation cleans the number in the edit itself, and a save
 * reads the controls back into a record for the row's write function. Validation has to come
 * before the save, which stores the number just as the edit shows it.
 */
#include "dialogs/ServiceForwardPage.h"

#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "core/Utils.h"

#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <strings.h>

namespace {

constexpr int kTruncatedString = 265;
constexpr int kRingReminderId = 1033;
constexpr int kRingsListId = 1057;
constexpr const char *kNone = "None";

} // namespace

// One page's row: its dialog, record, texts and the ways in which it differs from the others.
struct CServiceForwardPage::SPageRow {
    UINT dialogId;
    int titleId;
    int onId, offId, numberId;
    int extraId;   // the ring reminder, the rings list, or 0
    int maxChars;  // 0: no limit
    std::uint32_t bit;
    // Resource string for the error shown when On is chosen but cleaning leaves no number.
    int emptyNumberString;
    const char *numberLabel;
    const char *description;
    // The log of the radio handlers; no log when the class is null.
    const char *className, *onHandler, *offHandler, *offCleanText;
    // Loads from its own load message, cleans the edit even to nothing and keeps its handlers
    // quiet while it validates.
    bool remoteOffice;
    std::function<SRecord(CServiceConfig &)> read;
    // SaveToConfig calls this after releasing the lock it read under; the last argument is the
    // row's bit, passed on to StoreServiceRecord.
    std::function<void(CServiceConfig &, const SRecord &, std::uint32_t)> write;
    // Built after the other fields, because PageTemplate needs the row's IDs. It is registered by
    // address, so the row must stay where it is.
    SDialogTemplate dialogTemplate;
};

namespace {

using SPageRow = CServiceForwardPage::SPageRow;
using SShown = CServiceForwardPage::SRecord;

SDialogTemplate PageTemplate(const SPageRow &row, const std::string &name)
{
    constexpr DWORD kTab = WS_TABSTOP;
    SDialogTemplate page{row.dialogId, name, WS_CHILD | DS_CONTROL | DS_SETFONT, {0, 0, 300, 245}, "MS Shell Dlg", 8,
                         {}, WS_EX_CONTROLPARENT};
    // The order matters: WS_GROUP on the On button opens the radio group and WS_GROUP on the
    // number's label closes it. DDX_Radio counts within that group, giving 0 for On and 1 for Off.
    page.items = {{"Static", CServicePage::kTitleId, "", SS_LEFT, {0, 0, 300, 14}},
                  {"Button", -1, name, BS_GROUPBOX, {5, 20, 295, 100}},
                  {"Static", -1, name, SS_LEFT, {15, 35, 125, 45}},
                  {"Button", row.onId, "On", BS_AUTORADIOBUTTON | WS_GROUP | kTab, {130, 35, 170, 45}},
                  {"Button", row.offId, "Off", BS_AUTORADIOBUTTON, {180, 35, 220, 45}},
                  {"Static", -1, row.numberLabel, SS_LEFT | WS_GROUP, {15, 55, 125, 65}},
                  {"Edit", row.numberId, "", ES_AUTOHSCROLL | WS_BORDER | kTab, {130, 53, 290, 65}}};
    if (row.extraId == kRingReminderId)
        page.items.push_back({"Button", kRingReminderId, "Play Ring Reminder when a call is forwarded ",
                              BS_AUTOCHECKBOX | kTab, {15, 75, 290, 85}});
    if (row.extraId == kRingsListId) {
        page.items.push_back({"Static", -1, "Number of rings before forwarding:", SS_LEFT, {15, 75, 150, 85}});
        // The rectangle's height includes the dropped-down list, hence a bottom of 160 where the
        // closed box needs far less.
        page.items.push_back(
            {"ComboBox", kRingsListId, "", CBS_DROPDOWNLIST | WS_VSCROLL | kTab, {160, 73, 220, 160}});
    }
    page.items.push_back({"Static", -1, row.description, SS_LEFT, {5, 200, 295, 240}});
    // Set in one place for every item, the optional ones included; a control without WS_VISIBLE
    // would stay hidden.
    for (SDialogItem &item : page.items)
        item.style |= WS_VISIBLE;
    return page;
}

// The no-answer record's rings: the list's entry text, "None" as "0".
int RingsValue(const std::string &text)
{
    if (strcasecmp(text.c_str(), kNone) == 0)
        return 0;
    const int value = std::atoi(text.c_str());
    // The list offers no 1, so "5" gives 5, while "1", "21" and an empty text give 0, the same as
    // "None".
    return value >= 2 && value <= 20 ? value : 0;
}

// The rows must stand in the order of EForwardPage, whose value is used as the index. The table is
// a function-local static, built once on first use, so the references and template pointers the
// pages take from it stay valid.
const std::array<SPageRow, 4> &PageRows()
{
    static const std::array<SPageRow, 4> table = [] {
        std::array<SPageRow, 4> rows{{
            {235, 10070, 1030, 1031, 1032, kRingReminderId, 63, SERVICE_MODIFIED_CFA, 118, "* Calls Forward to:",
             "Call Forwarding Always: Automatically forward all your incoming calls to a different phone number.",
             "CServiceCFAPage", "OnActivateCFA", "OnDeactiveCFA", "Dirty flag cleared.", false,
             [](CServiceConfig &config) {
                 const CServiceCFAConfig &record = config.GetCFAConfig();
                 // Positional, in the order of SRecord's fields: active, number, ring splash,
                 // rings, maximum rings, state. Reordering that struct would silently mix up the
                 // two rings texts.
                 return SShown{record.IsActive(), record.GetForwardToPhoneNumber(),
                                        record.IsRingSplashActive(), "", "", record.GetState()};
             },
             [](CServiceConfig &config, const SShown &shown, std::uint32_t bit) {
                 CServiceCFAConfig record;
                 record.SetActive(shown.active);
                 record.SetForwardToPhoneNumber(shown.number);
                 record.SetRingSplashActive(shown.ringSplash);
                 StoreServiceRecord(config, config.GetCFAConfig(), record, bit);
             },
             {}},
            {163, 10071, 1034, 1035, 1036, 0, 63, SERVICE_MODIFIED_CFB, 120, "* Calls Forward to:",
             "Call Forwarding Busy: Automatically forward your calls to a different phone number when your phone is "
             "busy.",
             "CServiceCFBPage", "OnActivateCFB", "OnDeactivateCFB", "Dirty flag cleared.", false,
             [](CServiceConfig &config) {
                 const CServiceCFBConfig &record = config.GetCFBConfig();
                 return SShown{record.IsActive(), record.GetForwardToPhoneNumber(), false, "", "",
                                        record.GetState()};
             },
             [](CServiceConfig &config, const SShown &shown, std::uint32_t bit) {
                 CServiceCFBConfig record;
                 record.SetActive(shown.active);
                 record.SetForwardToPhoneNumber(shown.number);
                 StoreServiceRecord(config, config.GetCFBConfig(), record, bit);
             },
             {}},
            {240, 10072, 1037, 1038, 1039, kRingsListId, 0, SERVICE_MODIFIED_CFNA, 119, "* Calls Forward to:",
             "Call Forwarding No Answer: Automatically forward your calls to a different phone number when you do "
             "not answer your phone after a certain number of rings",
             "CServiceCFNAPage", "OnActivateCFNA", "OnDeactivateCFNA", "Dirty flag clared.", false,
             [](CServiceConfig &config) {
                 const CServiceCFNAConfig &record = config.GetCFNAConfig();
                 return SShown{record.IsActive(), record.GetForwardToPhoneNumber(), false,
                                        record.GetNumberOfRings(), record.GetMaxNumberOfRings(), record.GetState()};
             },
             [](CServiceConfig &config, const SShown &shown, std::uint32_t bit) {
                 // Starts from a copy of the stored record, unlike the other rows, so that what
                 // the page does not edit, such as the maximum number of rings, is carried over.
                 CServiceCFNAConfig record = config.GetCFNAConfig();
                 record.SetActive(shown.active);
                 record.SetForwardToPhoneNumber(shown.number);
                 record.SetNumberOfRings(shown.rings);
                 StoreServiceRecord(config, config.GetCFNAConfig(), record, bit);
             },
             {}},
            {283, 114, 1070, 1071, 1072, 0, 0, SERVICE_MODIFIED_RO, 216, "Remote Office Number: ",
             "Remote Office: Allows you to use your home phone, your cell phone or even a hotel phone as your "
             "business phone.",
             nullptr, nullptr, nullptr, nullptr, true,
             [](CServiceConfig &config) {
                 const CServiceROConfig &record = config.GetROConfig();
                 return SShown{record.IsActive(), record.GetRemoteOfficePhoneNumber(), false, "", "",
                                        record.GetState()};
             },
             [](CServiceConfig &config, const SShown &shown, std::uint32_t bit) {
                 CServiceROConfig record;
                 record.SetActive(shown.active);
                 record.SetRemoteOfficePhoneNumber(shown.number);
                 StoreServiceRecord(config, config.GetROConfig(), record, bit);
             },
             {}},
        }};
        // Matched to the rows by index. Each name serves as the dialog's name, the group box
        // caption and the label beside the radios.
        const char *names[] = {"Call Forwarding Always", "Call Forwarding Busy", "Call Forwarding No Answer",
                               "Remote Office"};
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].dialogTemplate = PageTemplate(rows[i], names[i]);
        return rows;
    }();
    return table;
}

} // namespace

// The row is looked up twice because the base class needs the dialog ID before m_row is bound.
// Only controls that the row really has get a handler.
CServiceForwardPage::CServiceForwardPage(EForwardPage kind)
    : CServicePage(PageRows()[static_cast<std::size_t>(kind)].dialogId), m_row(PageRows()[static_cast<std::size_t>(kind)])
{
    // Has to happen before the window is created, since the dialog ID refers to this in-memory
    // template.
    RegisterDialogTemplate(AfxGetResourceHandle(), &m_row.dialogTemplate);
    OnCommand(m_row.onId, [this] { OnSwitch(true); });
    OnCommand(m_row.offId, [this] { OnSwitch(false); });
    OnCommand(m_row.numberId, [this] { MarkChanged(); }, EN_CHANGE);
    if (m_row.extraId == kRingReminderId)
        OnCommand(kRingReminderId, [this] { MarkChanged(); });
    if (m_row.extraId == kRingsListId)
        OnCommand(kRingsListId, [this] { OnRingsChanged(); }, CBN_SELCHANGE);
    // SetConfig sends WM_LOADCONFIG on this page instead of calling LoadConfig, so without this
    // handler it would never load.
    if (m_row.remoteOffice)
        LoadOnMessage([this] { LoadConfig(); });
}

int CServiceForwardPage::GetDialogId() { return static_cast<int>(m_row.dialogId); }

BOOL CServiceForwardPage::OnInitDialog()
{
    CServicePage::OnInitDialog();
    if (m_row.maxChars > 0)
        ::SendMessage(::GetDlgItem(m_hWnd, m_row.numberId), EM_LIMITTEXT, static_cast<WPARAM>(m_row.maxChars), 0);
    ShowTitle(m_row.titleId);
    return TRUE;
}

void CServiceForwardPage::DoDataExchange(CDataExchange *dx)
{
    CServicePage::DoDataExchange(dx);
    // m_radio becomes 0 for On, 1 for Off and -1 when neither is checked, as after ClearControls.
    DDX_Radio(dx, m_row.onId, m_radio);
    DDX_Text(dx, m_row.numberId, m_number);
    if (m_row.extraId == kRingReminderId)
        DDX_Check(dx, kRingReminderId, m_ringReminder);
    if (m_row.extraId == kRingsListId)
        DDX_Control(dx, kRingsListId, m_ringsList);
}

// Reads the configuration afresh on each call, so the handlers compare with what is stored now and
// not with what was last loaded.
CServiceForwardPage::SRecord CServiceForwardPage::ReadRecord() const { return ReadConfig<SRecord>(m_row.read); }

void CServiceForwardPage::SetConfig(CServiceConfig *config)
{
    // Comes first: the load reads through the pointer that the base class stores here.
    CServicePage::SetConfig(config);
    if (m_row.remoteOffice)
        SendMessage(WM_LOADCONFIG);
    else
        LoadConfig();
}

void CServiceForwardPage::LoadConfig()
{
    // Raised before any control is touched, because filling the edit sends EN_CHANGE and OnSwitch
    // would otherwise compare and mark the page dirty.
    m_updating = true;
    const SRecord record = ReadRecord();
    // ClearControls restores m_updating to the raised value it found, so the flag has to be
    // lowered here before the early return.
    if (record.state == 'D') {
        ClearAndDisable();
        m_updating = false;
        return;
    }
    // Enables everything first; OnSwitch below then disables the number and the extra control
    // again if the service is off. The reverse order would leave them editable.
    EnableControls();
    if (m_row.extraId == kRingsListId)
        FillRings(record);
    SetDlgItemText(m_row.numberId, record.number);
    CheckRadioButton(m_row.onId, m_row.offId, record.active ? m_row.onId : m_row.offId);
    OnSwitch(record.active);
    if (m_row.extraId == kRingReminderId)
        CheckDlgButton(kRingReminderId, record.ringSplash ? BST_CHECKED : BST_UNCHECKED);
    m_updating = false;
}

void CServiceForwardPage::EnableAll(bool enable)
{
    if (!HasWindow())
        return;
    for (int id : {m_row.onId, m_row.offId, m_row.numberId, m_row.extraId})
        if (id != 0)
            ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

// Serves both the click and the load. Number and extra control are usable only while On is chosen,
// and both radios are set explicitly so that they cannot disagree.
void CServiceForwardPage::OnSwitch(bool on)
{
    if (HasWindow()) {
        for (int id : {m_row.numberId, m_row.extraId})
            if (id != 0)
                ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
        CheckDlgButton(m_row.onId, on ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(m_row.offId, on ? BST_UNCHECKED : BST_CHECKED);
    }
    // Only a difference from the stored record counts: with an active record, clicking On changes
    // nothing, while clicking Off marks the page dirty.
    const bool dirty = !m_updating && ReadRecord().active != on;
    if (dirty)
        SetDirty(1);
    if (m_row.className != nullptr)
        LogEntry(LOG_DEBUG, m_row.className, on ? m_row.onHandler : m_row.offHandler,
                 dirty ? "Dirty flag set." : (on ? "Dirty flag cleared." : m_row.offCleanText));
}

void CServiceForwardPage::FillRings(const SRecord &record)
{
    CComboBox *list = &m_ringsList;
    // The entries are built once and kept until ClearControls lowers the flag, so a changed
    // maximum takes effect only after a clearing.
    if (!m_ringsFilled) {
        const int maximum = std::atoi(record.maxRings.c_str());
        // A maximum of 20 gives 20 entries: "None", then "2" to "20". Entry 0 stands in the place
        // of 1, which is why a count of 5 sits at index 4.
        if (list->GetCount() != maximum) {
            list->ResetContent();
            for (int entry = 0; entry < maximum; ++entry)
                list->AddString(entry == 0 ? kNone : std::to_string(entry + 1));
        }
        m_ringsFilled = true;
    }
    // A stored count the list does not offer shows no selection rather than an older one, so
    // that saving keeps the stored count instead of writing what the list happened to show.
    const int rings = std::atoi(record.rings.c_str());
    if (rings == 0)
        list->SetCurSel(0);
    else if (rings >= 2 && rings <= 20)
        list->SetCurSel(rings - 1);
    else
        list->SetCurSel(-1);
}

std::string CServiceForwardPage::SelectedRings() const
{
    const CComboBox *list = &m_ringsList;
    std::string text;
    // With no selection the index is negative and the text stays empty, which SaveToConfig takes
    // as "keep the stored count".
    if (const int selected = list->GetCurSel(); selected >= 0)
        list->GetLBText(selected, text);
    return text;
}

void CServiceForwardPage::OnRingsChanged()
{
    if (RingsValue(SelectedRings()) != std::atoi(ReadRecord().rings.c_str()) && !m_updating)
        SetDirty(1);
}

void CServiceForwardPage::ClearControls()
{
    if (!HasWindow())
        return;
    // Saved and restored rather than simply lowered, because LoadConfig gets here with the flag
    // already raised and still relies on it.
    const bool updating = m_updating;
    m_updating = true;
    CheckDlgButton(m_row.onId, BST_UNCHECKED);
    CheckDlgButton(m_row.offId, BST_UNCHECKED);
    SetDlgItemText(m_row.numberId, "");
    if (m_row.extraId == kRingReminderId)
        CheckDlgButton(kRingReminderId, BST_UNCHECKED);
    if (m_row.extraId == kRingsListId) {
        m_ringsList.SetCurSel(-1);
        // Makes the next load check the list against the maximum of the record it then gets.
        m_ringsFilled = false;
    }
    m_updating = updating;
}

bool CServiceForwardPage::ValidateDialog()
{
    // Only a number that is to be switched on must be valid: a page with Off (or, disabled,
    // with neither radio) is saved as it shows.
    if (IsDlgButtonChecked(m_row.onId) != BST_CHECKED)
        return true;
    const bool updating = m_updating;
    if (m_row.remoteOffice)
        m_updating = true;
    const std::string typed = GetDlgItemText(m_row.numberId);
    const std::string cleaned = FilterPhoneNumber(typed);
    // When nothing dialable is left, the typed text stays visible for correction, except on the
    // remote office page, where the edit is emptied.
    if (!cleaned.empty() || m_row.remoteOffice)
        SetDlgItemText(m_row.numberId, cleaned);
    m_updating = updating;
    if (cleaned.empty()) {
        FailValidation(m_row.numberId, ResourceLoader::GetString(m_row.emptyNumberString));
        return false;
    }
    // Something was removed, so the user gets to see the result first. If 8 typed characters
    // become 7, this attempt fails; the next one finds 7 and 7 and passes.
    if (cleaned.size() < typed.size()) {
        FailValidation(m_row.numberId, ResourceLoader::GetString(kTruncatedString));
        return false;
    }
    return true;
}

void CServiceForwardPage::SaveToConfig(CServiceConfig *config)
{
    if (config == nullptr)
        return;
    // Brings the radios, number and check box into the members used below; the rings entry is read
    // from the list itself.
    UpdateData(TRUE);
    SRecord shown;
    {
        // Held just for the copy. The copy also supplies the values that the page does not show.
        CSingleLock lock(&config->GetLock());
        shown = m_row.read(*config);
    }
    if (m_row.extraId == kRingsListId) {
        // The no-answer page writes nothing unless the record's state is 'E', so a cleared or
        // disabled page leaves the record alone.
        if (shown.state != 'E')
            return;
        // With no entry selected the stored count stays.
        if (const std::string selected = SelectedRings(); !selected.empty())
            shown.rings = strcasecmp(selected.c_str(), kNone) == 0 ? "0" : selected;
    }
    // Only On gives 0; both Off (1) and no choice (-1) are stored as inactive.
    shown.active = m_radio == 0;
    shown.number = m_number;
    shown.ringSplash = m_ringReminder == BST_CHECKED;
    m_row.write(*config, shown, m_row.bit);
}
