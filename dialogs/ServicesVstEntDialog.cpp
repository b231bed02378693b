#include "dialogs/ServicesVstEntDialog.h"

#include "dialogs/ToolDialog.h"

#include "core/ServiceConfig.h"

#include "platform/ui/Controls.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/TreeView.h"

namespace {

constexpr DWORD kTab = WS_TABSTOP;
constexpr int kLoggedIn = 2;
// What SetServerVersion is told about the server.
constexpr int kServerVersionCode = 2;

const SDialogTemplate kTemplate{
    CServicesVstEntDialog::IDD,
    "Services",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    {0, 0, 440, 280},
    "MS Shell Dlg",
    8,
    {{"Button", IDOK, "OK", kTab | BS_DEFPUSHBUTTON, {220, 259, 270, 273}},
     {"Button", IDCANCEL, "Cancel", kTab | BS_PUSHBUTTON, {275, 259, 325, 273}},
     {"SysTreeView32", CServicesVstEntDialog::kTreeId, "", kTab | TVS_HASLINES | TVS_HASBUTTONS,
      {7, 7, 130, 252}, WS_EX_CLIENTEDGE},
     {"Button", CServicesVstEntDialog::kApplyId, "Apply", kTab | BS_PUSHBUTTON, {330, 259, 380, 273}},
     {"Button", CServicesVstEntDialog::kHelpId, "Help", kTab | BS_PUSHBUTTON, {385, 259, 433, 273}}}};

bool HasChanges(CServiceConfig &config)
{
    CSingleLock lock(&config.GetLock());
    return config.GetModifiedMask() != 0;
}

} // namespace

UINT CServicesVstEntDialog::UpdateMessage()
{
    static const UINT message = RegisterWindowMessage("sm_cuiUpdateMessage");
    return message;
}

CServicesVstEntDialog::CServicesVstEntDialog() : CDialog(IDD)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &kTemplate);
    OnCommand(kHelpId, [this] { OnHelp(); });
    OnMessage(WM_HELP, [this](WPARAM, LPARAM) {
        OnHelp();
        return LRESULT(TRUE);
    });
    OnMessage(UpdateMessage(), [this](WPARAM, LPARAM) { return OnServiceConfigUpdate(); });
    OnMessage(kServerVersionMessage, [](WPARAM, LPARAM) { return LRESULT(0); });
}

BOOL CServicesVstEntDialog::Create(CWnd *parent) { return CDialog::Create(IDD, parent); }

void CServicesVstEntDialog::InitPages(int /*unused*/) {}

void CServicesVstEntDialog::UpdateServiceConfig(CServiceConfig *config)
{
    if (m_sessionState != kLoggedIn)
        return;
    m_config = config;
    PostMessage(UpdateMessage());
}

void CServicesVstEntDialog::SetSessionState(int state) { m_sessionState = state; }

void CServicesVstEntDialog::SetServerVersion(int code, const std::string &version)
{
    {
        std::lock_guard lock(m_versionLock);
        m_serverVersion = version;
    }
    if (code == kServerVersionCode)
        PostMessage(kServerVersionMessage);
}

std::string CServicesVstEntDialog::GetServerVersion() const
{
    std::lock_guard lock(m_versionLock);
    return m_serverVersion;
}

void CServicesVstEntDialog::SelectService(int /*code*/) {}

void CServicesVstEntDialog::ShowDialog(int command) { ShowToolDialog(*this, command); }

LRESULT CServicesVstEntDialog::OnServiceConfigUpdate()
{
    ++m_refreshes;
    return 0;
}

void CServicesVstEntDialog::OnOK()
{
    if (m_callback != nullptr) {
        if (CServiceConfig *config = m_config; config != nullptr && HasChanges(*config))
            m_callback->ModifyUserServices(config);
        m_callback->ApplyServiceConfig();
        m_callback->OnServicesDialogHidden();
    }
    CDialog::OnOK();
}

void CServicesVstEntDialog::OnCancel()
{
    if (m_callback != nullptr) {
        m_callback->ApplyServiceConfig();
        m_callback->OnServicesDialogHidden();
    }
    CDialog::OnCancel();
}

void CServicesVstEntDialog::OnHelp()
{
    if (m_callback != nullptr)
        m_callback->ShowHelp();
}
