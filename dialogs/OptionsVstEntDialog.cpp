#include "dialogs/OptionsVstEntDialog.h"

#include "dialogs/ToolDialog.h"

#include "core/ResourceLoader.h"

#include "platform/ui/Controls.h"
#include "platform/ui/TreeView.h"

namespace {

constexpr DWORD kTab = WS_TABSTOP;
constexpr int kTitleString = 10113;

const SDialogTemplate kTemplate{
    COptionsVstEntDialog::IDD,
    "Options",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    {0, 0, 420, 260},
    "MS Shell Dlg",
    8,
    {{"Button", IDOK, "OK", kTab | BS_DEFPUSHBUTTON, {200, 239, 250, 253}},
     {"Button", IDCANCEL, "Cancel", kTab | BS_PUSHBUTTON, {255, 239, 305, 253}},
     {"Button", COptionsVstEntDialog::kApplyId, "Apply", kTab | BS_PUSHBUTTON, {310, 239, 360, 253}},
     {"Button", COptionsVstEntDialog::kHelpId, "Help", kTab | BS_PUSHBUTTON, {365, 239, 413, 253}},
     {"SysTreeView32", COptionsVstEntDialog::kTreeId, "", kTab | TVS_HASLINES | TVS_HASBUTTONS,
      {7, 7, 120, 232}, WS_EX_CLIENTEDGE}}};

} // namespace

COptionsVstEntDialog::COptionsVstEntDialog() : CDialog(IDD)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &kTemplate);
    OnCommand(kHelpId, [this] { OnHelp(); });
    OnMessage(WM_HELP, [this](WPARAM, LPARAM) {
        OnHelp();
        return LRESULT(TRUE);
    });
}

BOOL COptionsVstEntDialog::Create(CWnd *parent) { return CDialog::Create(IDD, parent); }

void COptionsVstEntDialog::InitPages(const COptionsConfig & /*options*/)
{
    SetWindowText(ResourceLoader::GetString(kTitleString));
    SetSessionState(0);
}

void COptionsVstEntDialog::SetConfig(COptionsConfig options) { m_config = std::move(options); }

void COptionsVstEntDialog::SetSessionState(int state)
{
    if (m_hWnd != nullptr)
        m_sessionState = state;
}

void COptionsVstEntDialog::SelectPage(int page)
{
    if (page == kAccountPage || page == kConnectionPage)
        m_selectedPage = page;
}

void COptionsVstEntDialog::ShowDialog(int command) { ShowToolDialog(*this, command); }

void COptionsVstEntDialog::OnOutlookIntegrationChanged(bool on)
{
    m_config.GetOLConfig().SetOLIntegration(on);
    SetConfig(m_config);
}

void COptionsVstEntDialog::OnLDAPIntegrationChanged(bool on)
{
    m_config.GetLDAPConfig().SetConnectionType(on ? 1 : 0);
    SetConfig(m_config);
}

void COptionsVstEntDialog::OnOK()
{
    if (m_callback != nullptr)
        m_callback->OnOptionsDialogHidden();
    CDialog::OnOK();
}

void COptionsVstEntDialog::OnCancel()
{
    m_credentialsRequired = false;
    if (m_callback != nullptr)
        m_callback->OnOptionsDialogHidden();
    CDialog::OnCancel();
}

void COptionsVstEntDialog::OnHelp()
{
    if (m_callback != nullptr)
        m_callback->ShowHelp();
}
