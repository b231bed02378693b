/*
 * Offers one edit field for the outside-line prefix and copies its text to and from the config
 * unchanged.
 */
#include "dialogs/OptionsDialingRulesPage.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kTitleString = 10061;
constexpr int kPrefixLimit = 7;

const SDialogTemplate &Template()
{
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsDialingRulesPage::IDD,
        {{"Button", -1, "Prefix Dialing", BS_GROUPBOX, {7, 20, 283, 60}},
         {"Static", -1, "To access an outside line for calls, dial: ", SS_LEFT, {15, 36, 190, 46}},
         {"Edit", COptionsDialingRulesPage::kPrefixId, "", WS_TABSTOP | ES_AUTOHSCROLL, {195, 34, 250, 46},
          WS_EX_CLIENTEDGE}});
    return page;
}

} // namespace

COptionsDialingRulesPage::COptionsDialingRulesPage() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    DirtyOnCommands({{kPrefixId, EN_CHANGE}});
}

BOOL COptionsDialingRulesPage::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    // The limit governs what the user enters, not text that LoadFromConfig sets.
    SendItem(kPrefixId, EM_LIMITTEXT, kPrefixLimit);
    return TRUE;
}

// The digits-only style is added to an existing edit control, so this must run once the window is
// there; AddPageNode calls it after Create.
void COptionsDialingRulesPage::OnPageCreated() { GetDlgItem(kPrefixId)->ModifyStyle(0, ES_NUMBER); }

void COptionsDialingRulesPage::LoadFromConfig()
{
    // Without a config the field keeps the text it has.
    if (m_pConfig != nullptr)
        SetDlgItemText(kPrefixId, m_pConfig->GetDialogRulesConfig().GetDialOutPrefix());
}

void COptionsDialingRulesPage::SaveToConfig(COptionsConfig &config)
{
    config.GetDialogRulesConfig().SetDialOutPrefix(GetDlgItemText(kPrefixId));
}
