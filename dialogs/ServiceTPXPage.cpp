/*
 * Offers the express profiles in a list and keeps the four profile pages in step with the choice.
 * A load fills the list from the record and then runs the same handler as a click, with m_updating
 * raised so that nothing is marked or written back. A click puts the choice into the record,
 * refreshes the four pages and enables the matching one. Saving stores the chosen profile's page
 * first and the selection last.
 */
#include "dialogs/ServiceTPXPage.h"

#include "core/ResourceLoader.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"

namespace {

constexpr int kProfileListId = 1026;
constexpr int kOffTextId = 1075;
constexpr int kTitleString = 10074;
constexpr const char *kOffText = "None turns this service off so that none of your other services are affected.";
// The list's entries, by profile value.
constexpr int kProfileStrings[] = {10064, 10065, 10066, 10067, 10068};

// Built once, on the first call, and kept until the program ends, so the pointer registered by the
// constructor stays valid.
const SDialogTemplate &Template()
{
    constexpr DWORD kTab = WS_TABSTOP;
    static const SDialogTemplate page = TPXPageTemplate(
        CServiceTPXPage::IDD, "Tarvex Express",
        {{"Static", -1, "Current Profile", SS_LEFT, {15, 35, 90, 45}},
         {"ComboBox", kProfileListId, "", CBS_DROPDOWNLIST | WS_VSCROLL | kTab, {95, 33, 230, 120}},
         {"Static", kOffTextId, kOffText, SS_LEFT, {15, 55, 290, 75}},
         {"Static", -1,
          "If you use Tarvex Express, it takes precedence over some of your other service settings associated "
          "with processing incoming calls.",
          SS_LEFT, {15, 80, 290, 100}}},
        "Tarvex Express: Tarvex Express allows you to pre-configure four profiles to control your inbound calls. "
        "These profiles can quickly be changed using the web or phone when you leave your desk or when you are at a "
        "remote location. ");
    return page;
}

} // namespace

CServiceTPXPage::CServiceTPXPage() : CServicePage(IDD), m_offText(kOffText)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    OnCommand(kProfileListId, [this] { OnSelectionChanged(); }, CBN_SELCHANGE);
}

std::array<CServicePage *, 4> CServiceTPXPage::SubPages()
{
    return {&m_inOfficePage, &m_outOfOfficePage, &m_busyPage, &m_unavailablePage};
}

BOOL CServiceTPXPage::OnInitDialog()
{
    CServicePage::OnInitDialog();
    // The strings go in by profile value and the combo box has no CBS_SORT, so a list index is a
    // profile value: index 0 is None.
    for (int id : kProfileStrings)
        m_profileList.AddString(ResourceLoader::GetString(id));
    ShowTitle(kTitleString);
    return TRUE;
}

void CServiceTPXPage::DoDataExchange(CDataExchange *dx)
{
    CServicePage::DoDataExchange(dx);
    DDX_Control(dx, kProfileListId, m_profileList);
    DDX_CBIndex(dx, kProfileListId, m_selected);
    DDX_Text(dx, kOffTextId, m_offText);
}

void CServiceTPXPage::SetConfig(CServiceConfig *config)
{
    CServicePage::SetConfig(config);
    if (config == nullptr || !HasWindow())
        return;
    // The previous flag is put back at the end rather than false, so a load inside another update
    // does not end that update's silence.
    const bool updating = m_updating;
    m_updating = true;
    const CServiceTPXConfig record =
        ReadConfig<CServiceTPXConfig>([](CServiceConfig &stored) { return stored.GetTPXConfig(); });
    if (record.GetEnabledState() == 'D') {
        ClearAndDisable();
    } else {
        EnableControls();
        for (CServicePage *page : SubPages())
            page->Refresh(config);
        // SaveToConfig compares with this value. SetCurSel sends no CBN_SELCHANGE, so the handler
        // is called by hand below.
        m_loadedProfile = record.GetActiveProfile();
        m_profileList.SetCurSel(m_loadedProfile);
        OnSelectionChanged();
    }
    m_updating = updating;
}

void CServiceTPXPage::OnSelectionChanged()
{
    const int selected = m_profileList.GetCurSel();
    if (m_config == nullptr)
        return;
    {
        CSingleLock lock(&m_config->GetLock());
        CServiceTPXConfig &record = m_config->GetTPXConfig();
        if (!m_updating && selected != record.GetActiveProfile())
            SetDirty(1);
        // The profile pages enable by the record's choice, so the user's goes in at once. A load
        // shows what it read and writes nothing back: the reader thread may have stored a newer
        // record since.
        if (selected >= 0 && !m_updating)
            record.SetSelectedProfile(selected);
    }
    // All pages are greyed before the refresh and the chosen one is enabled after it, because a
    // refresh can itself change which controls are enabled.
    for (CServicePage *page : SubPages())
        page->DisableControls();
    for (CServicePage *page : SubPages())
        page->Refresh(m_config);
    // Values 1 to 4 become indexes 0 to 3: a choice of 3 enables SubPages()[2], the busy page. The
    // check keeps None (0) and no selection (-1) from indexing outside the array.
    if (selected >= CServiceTPXConfig::PROFILE_IN_OFFICE && selected <= CServiceTPXConfig::PROFILE_UNAVAILABLE)
        SubPages()[static_cast<std::size_t>(selected - 1)]->EnableControls();
}

void CServiceTPXPage::EnableControls()
{
    // Only the list is enabled here, whereas DisableControls reaches the four pages too; which
    // page opens is up to the selection.
    if (HasWindow())
        ::EnableWindow(::GetDlgItem(m_hWnd, kProfileListId), TRUE);
}

void CServiceTPXPage::DisableControls()
{
    if (HasWindow())
        ::EnableWindow(::GetDlgItem(m_hWnd, kProfileListId), FALSE);
    for (CServicePage *page : SubPages())
        page->DisableControls();
}

void CServiceTPXPage::ClearControls()
{
    if (!HasWindow())
        return;
    const bool updating = m_updating;
    m_updating = true;
    // Index -1 means no selection, and SaveToConfig stores nothing for it.
    m_profileList.SetCurSel(-1);
    m_updating = updating;
}

void CServiceTPXPage::ClearAndDisable()
{
    CServicePage::ClearAndDisable();
    for (CServicePage *page : SubPages())
        page->ClearAndDisable();
}

void CServiceTPXPage::SaveToConfig(CServiceConfig *config)
{
    if (config == nullptr || !HasWindow())
        return;
    UpdateData(TRUE);
    if (m_selected < 0)
        return;
    // The page saves before the lock below is taken, since it locks for itself when it stores its
    // profile.
    if (m_selected >= CServiceTPXConfig::PROFILE_IN_OFFICE && m_selected <= CServiceTPXConfig::PROFILE_UNAVAILABLE)
        SubPages()[static_cast<std::size_t>(m_selected - 1)]->SaveToConfig(config);
    // Only another profile than the one loaded goes out: a selection saved again unchanged (the
    // page left after an Apply) would send the same profile twice.
    CSingleLock lock(&config->GetLock());
    if (m_selected != m_loadedProfile)
        config->SetModified(SERVICE_MODIFIED_TPX);
    config->GetTPXConfig().SetSelectedProfile(m_selected);
}
