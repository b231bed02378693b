/*
 * Shows the LDAP switch as one check box and stores it as a connection type. Loading and saving go
 * through the configuration object, but a click is also reported at once through m_pCallback, and
 * the page marks itself dirty after that call has returned.
 */
#include "dialogs/OptionsLDAPIntegrationPage.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kTitleString = 229;

const SDialogTemplate &Template()
{
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsLDAPIntegrationPage::IDD, {{"Button", -1, "LDAP Integration", BS_GROUPBOX, {7, 20, 283, 50}},
                                           {"Button",
                                            COptionsLDAPIntegrationPage::kEnableId,
                                            "Enable LDAP integration",
                                            WS_TABSTOP | BS_AUTOCHECKBOX,
                                            {15, 33, 275, 45}}});
    return page;
}

} // namespace

COptionsLDAPIntegrationPage::COptionsLDAPIntegrationPage() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    OnCommand(kEnableId, [this] { OnEnableClicked(); });
}

void COptionsLDAPIntegrationPage::DisableControls() { EnableItem(kEnableId, false); }

void COptionsLDAPIntegrationPage::EnableControls() { EnableItem(kEnableId, true); }

void COptionsLDAPIntegrationPage::LoadFromConfig()
{
    // Loading needs both the copy and the window that holds the box.
    if (m_pConfig == nullptr || m_hWnd == nullptr)
        return;
    const int type = m_pConfig->GetLDAPConfig().GetConnectionType();
    if (type == 0)
        CheckDlgButton(kEnableId, BST_UNCHECKED);
    else if (type == 1 || type == 2)
        CheckDlgButton(kEnableId, BST_CHECKED);
}

void COptionsLDAPIntegrationPage::SaveToConfig(COptionsConfig &config)
{
    config.GetLDAPConfig().SetConnectionType(IsDlgButtonChecked(kEnableId) == BST_CHECKED ? 1 : 0);
}

void COptionsLDAPIntegrationPage::OnEnableClicked()
{
    // While the page is being loaded a notification must not be passed on: the callback makes the
    // dialog reload its pages, which would start a load inside a load.
    if (IsLoading())
        return;
    // The box is of the automatic kind and has already toggled when this runs, so it shows the new
    // state.
    const bool on = IsDlgButtonChecked(kEnableId) == BST_CHECKED;
    // The dialog reloads every page from its copy, which cleans them all: this page's change is
    // marked afterwards.
    if (m_pCallback != nullptr)
        m_pCallback->OnLDAPIntegrationChanged(on);
    MarkDirty();
}
