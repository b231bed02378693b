/*
 * Builds the About page from a dialog template held in memory. The constructor registers the
 * template under the page's id, OnInitDialog fills in the legal text from string resources, and
 * LoadFromConfig fills in the version and build lines once a configuration is there.
 */
#include "dialogs/OptionsAboutPage.h"

#include "core/ResourceLoader.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kTitleString = 10062;
constexpr int kDisclaimerString = 187;
constexpr int kOwnershipString = 279;

const SDialogTemplate &Template()
{
    // Static, so that the address the constructor registers stays valid until the program ends.
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsAboutPage::IDD,
        {{"Button", -1, "Version", BS_GROUPBOX, {7, 20, 283, 65}},
         {"Static", COptionsAboutPage::kVersionId, "", SS_LEFT, {15, 34, 275, 44}},
         {"Static", COptionsAboutPage::kBuildId, "", SS_LEFT, {15, 48, 275, 58}},
         {"Button", -1, "Disclaimer", BS_GROUPBOX, {7, 70, 283, 215}},
         {"Edit", COptionsAboutPage::kDisclaimerId, "", ES_MULTILINE | ES_READONLY | WS_VSCROLL, {15, 84, 275, 207}}});
    return page;
}

} // namespace

COptionsAboutPage::COptionsAboutPage() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
}

BOOL COptionsAboutPage::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    SetDlgItemText(kDisclaimerId,
                   ResourceLoader::GetString(kDisclaimerString) + "\n\n\n" + ResourceLoader::GetString(kOwnershipString));
    return TRUE;
}

void COptionsAboutPage::LoadFromConfig()
{
    // Without a configuration both lines keep the text they had.
    if (m_pConfig == nullptr)
        return;
    SetDlgItemText(kVersionId, m_pConfig->GetVersionInfo().GetProductVersionText());
    SetDlgItemText(kBuildId, m_pConfig->GetVersionInfo().GetBuildText());
}
