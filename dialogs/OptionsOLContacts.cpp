/*
 * Offers two radio buttons for the contact folders and a check box for caller lookup, all three
 * tied to the Outlook integration switch. OnInitDialog leaves them disabled, and LoadFromConfig
 * unlocks and fills them once the copy has the integration on. The check box marks the page dirty
 * on a click, while the radio buttons go through OnFolderChoice, which first compares with the
 * copy.
 */
#include "dialogs/OptionsOLContacts.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kTitleString = 10085;

const SDialogTemplate &Template()
{
    // WS_GROUP on the first radio button opens a group and on the second frame closes it, so the
    // arrow keys and the automatic clearing stay between the two radio buttons.
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsOLContacts::IDD, {{"Button", -1, "Contact Retrieval", BS_GROUPBOX, {7, 20, 283, 75}},
                                  {"Button",
                                   COptionsOLContacts::kDefaultFolderId,
                                   "Retrieve contacts from default contact folder only",
                                   WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
                                   {15, 33, 275, 45}},
                                  {"Button",
                                   COptionsOLContacts::kAllFoldersId,
                                   "Retrieve all contacts",
                                   BS_AUTORADIOBUTTON,
                                   {15, 53, 275, 65}},
                                  {"Button", -1, "Contact Lookup", BS_GROUPBOX | WS_GROUP, {7, 80, 283, 120}},
                                  {"Button",
                                   COptionsOLContacts::kCallerLookupId,
                                   "Use Outlook contacts as preferred CLID lookup for incoming calls",
                                   WS_TABSTOP | BS_AUTOCHECKBOX,
                                   {15, 95, 275, 107}}});
    return page;
}

constexpr int kControls[] = {COptionsOLContacts::kDefaultFolderId, COptionsOLContacts::kAllFoldersId,
                             COptionsOLContacts::kCallerLookupId};

} // namespace

COptionsOLContacts::COptionsOLContacts() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    DirtyOnCommands({{kCallerLookupId, BN_CLICKED}});
    // The radio buttons are not in the list above because a click on the one already chosen also
    // sends BN_CLICKED and would mark an unchanged page dirty.
    OnCommand(kDefaultFolderId, [this] { OnFolderChoice(false); });
    OnCommand(kAllFoldersId, [this] { OnFolderChoice(true); });
}

BOOL COptionsOLContacts::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    // Locked until a load finds the integration on, so the controls cannot be used before they
    // show stored values.
    DisableControls();
    return TRUE;
}

void COptionsOLContacts::DisableControls() { EnableItems(kControls, false); }

void COptionsOLContacts::EnableControls() { EnableItems(kControls, true); }

void COptionsOLContacts::LoadFromConfig()
{
    if (m_pConfig == nullptr || m_hWnd == nullptr)
        return;
    const COptionsOLConfig &outlook = m_pConfig->GetOLConfig();
    // Leaves before any button is set, which is why the controls keep their earlier state.
    if (!outlook.GetOlIntegration()) {
        DisableControls();
        return;
    }
    EnableControls();
    const bool allFolders = outlook.GetRetrieveAllFolders();
    // Both buttons are set explicitly, because CheckDlgButton does not clear the other button of
    // the group as a click would.
    CheckDlgButton(kDefaultFolderId, allFolders ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(kAllFoldersId, allFolders ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kCallerLookupId,
                   outlook.GetOutlookOptions().GetPreferredCLIDLookup() ? BST_CHECKED : BST_UNCHECKED);
}

void COptionsOLContacts::SaveToConfig(COptionsConfig &config)
{
    COptionsOLConfig &outlook = config.GetOLConfig();
    // The two buttons exclude each other, so reading one is enough: with "all" clear, the default
    // folder is meant.
    outlook.SetRetrieveAllFolders(IsDlgButtonChecked(kAllFoldersId) == BST_CHECKED);
    outlook.GetOutlookOptions().SetPreferredCLIDLookup(IsDlgButtonChecked(kCallerLookupId) == BST_CHECKED);
}

void COptionsOLContacts::OnFolderChoice(bool allFolders)
{
    // With all folders stored, a click on the default folder compares true with false and marks
    // the page dirty. Clicking back to the stored choice adds no mark, but does not remove an
    // earlier one either.
    if (m_pConfig != nullptr && m_pConfig->GetOLConfig().GetRetrieveAllFolders() != allFolders)
        MarkDirty();
}
