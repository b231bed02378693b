/*
 * Shows the Outlook integration switch as one check box, read from the dialog's copy on loading
 * and written to the given configuration on saving.
 */
#include "dialogs/OptionsOLIntegration.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kTitleString = 10060;

const SDialogTemplate &Template()
{
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsOLIntegration::IDD, {{"Button", -1, "Outlook Integration", BS_GROUPBOX, {7, 20, 283, 50}},
                                     {"Button",
                                      COptionsOLIntegration::kEnableId,
                                      "Enable Outlook Integration",
                                      WS_TABSTOP | BS_AUTOCHECKBOX,
                                      {15, 33, 275, 45}}});
    return page;
}

} // namespace

COptionsOLIntegration::COptionsOLIntegration() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    // The click needs no handler of its own, since no other control on this page depends on the
    // box.
    DirtyOnCommands({{kEnableId, BN_CLICKED}});
}

void COptionsOLIntegration::DisableControls() { EnableItem(kEnableId, false); }

void COptionsOLIntegration::EnableControls() { EnableItem(kEnableId, true); }

void COptionsOLIntegration::LoadFromConfig()
{
    // Setting the box from code sends no BN_CLICKED, so showing the stored value does not count as
    // a change.
    if (m_pConfig != nullptr)
        CheckDlgButton(kEnableId, m_pConfig->GetOLConfig().GetOlIntegration() ? BST_CHECKED : BST_UNCHECKED);
}

void COptionsOLIntegration::SaveToConfig(COptionsConfig &config)
{
    // Anything but a ticked box is stored as off.
    config.GetOLConfig().SetOLIntegration(IsDlgButtonChecked(kEnableId) == BST_CHECKED);
}
