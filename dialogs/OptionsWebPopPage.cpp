/*
 * Shows the web pop address in a multi-line edit field and copies it to and from the options
 * configuration. A change to the text marks the page as modified.
 */
#include "dialogs/OptionsWebPopPage.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kTitleString = 10086;

const SDialogTemplate &Template()
{
    // Kept for the program's lifetime because its address is registered. ES_WANTRETURN makes Enter
    // start a new line in the field instead of pressing the dialog's default button.
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsWebPopPage::IDD,
        {{"Button", -1, "Web Screen Pop Information", BS_GROUPBOX, {7, 20, 283, 110}},
         {"Static", COptionsWebPopPage::kUrlLabelId, "Web Screen Pop URL:", SS_LEFT, {15, 34, 275, 44}},
         {"Edit", COptionsWebPopPage::kUrlId, "", WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL,
          {15, 48, 275, 100}, WS_EX_CLIENTEDGE}});
    return page;
}

} // namespace

COptionsWebPopPage::COptionsWebPopPage() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    DirtyOnCommands({{kUrlId, EN_CHANGE}});
}

void COptionsWebPopPage::DisableControls()
{
    EnableItems({kUrlId, kUrlLabelId}, false);
}

void COptionsWebPopPage::EnableControls()
{
    EnableItems({kUrlId, kUrlLabelId}, true);
}

void COptionsWebPopPage::LoadFromConfig()
{
    // With no configuration set, the field keeps its text.
    if (m_pConfig != nullptr)
        SetDlgItemText(kUrlId, m_pConfig->GetWebPopConfig().GetWebPopURL());
}

void COptionsWebPopPage::SaveToConfig(COptionsConfig &config)
{
    config.GetWebPopConfig().SetWebPopURL(GetDlgItemText(kUrlId));
}
