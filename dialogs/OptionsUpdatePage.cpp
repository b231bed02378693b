/*
 * Builds the proxy settings page from an in-memory template and moves its values between the
 * controls and the options configuration. Two levels of enabling run through it: the check box
 * governs all the proxy fields, and the selected type further restricts the user and password
 * fields. Loading fills the controls and then sets the enabled states; saving reads each control
 * back, except that the type is written as a constant.
 */
#include "dialogs/OptionsUpdatePage.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kTitleString = 223;
// Five digits are enough for the highest port, 65535, though the limit does not keep out a larger
// number such as 99999.
constexpr int kPortLimit = 5;
constexpr const char *kHttp = "HTTP";

const SDialogTemplate &Template()
{
    // The template is built on the first call and lives as long as the program, so the pointer
    // passed to RegisterDialogTemplate stays valid for every page object.
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsUpdatePage::IDD,
        {{"Button", -1, "Proxy Server Information", BS_GROUPBOX, {7, 20, 283, 160}},
         {"Button", COptionsUpdatePage::kUseProxyId, "Use a proxy server to check for updates",
          WS_TABSTOP | BS_AUTOCHECKBOX, {15, 33, 275, 45}},
         {"Static", -1, "Type:", SS_LEFT, {15, 54, 70, 64}},
         {"ComboBox", COptionsUpdatePage::kTypeId, "", WS_TABSTOP | CBS_DROPDOWNLIST, {75, 52, 180, 100}},
         {"Static", -1, "Server:", SS_LEFT, {15, 74, 70, 84}},
         {"Edit", COptionsUpdatePage::kServerId, "", WS_TABSTOP | ES_AUTOHSCROLL, {75, 72, 275, 84}, WS_EX_CLIENTEDGE},
         {"Static", -1, "Port:", SS_LEFT, {15, 94, 70, 104}},
         {"Edit", COptionsUpdatePage::kPortId, "", WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, {75, 92, 130, 104},
          WS_EX_CLIENTEDGE},
         {"Static", -1, "User ID:", SS_LEFT, {15, 114, 70, 124}},
         {"Edit", COptionsUpdatePage::kUserId, "", WS_TABSTOP | ES_AUTOHSCROLL, {75, 112, 275, 124}, WS_EX_CLIENTEDGE},
         {"Static", -1, "Password:", SS_LEFT, {15, 134, 70, 144}},
         {"Edit", COptionsUpdatePage::kPasswordId, "", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, {75, 132, 275, 144},
          WS_EX_CLIENTEDGE}});
    return page;
}

constexpr int kProxyFields[] = {COptionsUpdatePage::kTypeId, COptionsUpdatePage::kServerId,
                                COptionsUpdatePage::kPortId};
constexpr int kCredentialFields[] = {COptionsUpdatePage::kUserId, COptionsUpdatePage::kPasswordId};

} // namespace

COptionsUpdatePage::COptionsUpdatePage() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    DirtyOnCommands({{kServerId, EN_CHANGE}, {kPortId, EN_CHANGE}, {kUserId, EN_CHANGE}, {kPasswordId, EN_CHANGE}});
    OnCommand(kUseProxyId, [this] {
        EnableProxyFields(UseProxy());
        MarkDirty();
    });
    OnCommand(kTypeId, [this] {
        // The list can only be operated while the proxy fields are enabled, so true is passed here
        // and the new selection alone decides.
        EnableCredentialFields(true);
        MarkDirty();
    }, CBN_SELCHANGE);
}

BOOL COptionsUpdatePage::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    SendItem(kTypeId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kHttp));
    SendItem(kPortId, EM_LIMITTEXT, kPortLimit);
    return TRUE;
}

bool COptionsUpdatePage::UseProxy() const { return IsDlgButtonChecked(kUseProxyId) == BST_CHECKED; }

void COptionsUpdatePage::EnableProxyFields(bool enable)
{
    EnableItems(kProxyFields, enable);
    EnableCredentialFields(enable);
}

void COptionsUpdatePage::EnableCredentialFields(bool enable)
{
    // With nothing selected, CB_GETCURSEL gives CB_ERR (-1), which turns a request to enable into
    // a disable. Index 0, the HTTP entry, lets `enable` through unchanged.
    const auto type = static_cast<int>(SendItem(kTypeId, CB_GETCURSEL));
    if (type != 0 && type != 1 && type != kHttpProxyType)
        enable = false;
    EnableItems(kCredentialFields, enable);
}

void COptionsUpdatePage::DisableControls()
{
    EnableItem(kUseProxyId, false);
    EnableProxyFields(false);
}

void COptionsUpdatePage::EnableControls()
{
    EnableItem(kUseProxyId, true);
    // The fields return to what the check box says, not simply to enabled.
    EnableProxyFields(UseProxy());
}

void COptionsUpdatePage::LoadFromConfig()
{
    if (m_pConfig == nullptr)
        return;
    const COptionsProxyConfig &proxy = m_pConfig->GetProxyConfig();
    CheckDlgButton(kUseProxyId, proxy.GetUseProxy() ? BST_CHECKED : BST_UNCHECKED);
    // The list's one entry stands for the stored HTTP type.
    const int type = proxy.GetProxyType();
    // Stored type 3 selects index 0. Another stored value is used as the index itself; 2, for
    // example, lies past the single entry, so the list ends up with no selection and the
    // credentials stay disabled.
    SendItem(kTypeId, CB_SETCURSEL, static_cast<WPARAM>(type == kHttpProxyType ? 0 : type));
    SetDlgItemText(kServerId, proxy.GetProxyServer());
    SetDlgItemText(kPortId, proxy.GetProxyPort());
    SetDlgItemText(kUserId, proxy.GetProxyUsername());
    SetDlgItemText(kPasswordId, proxy.GetProxyPassword());
    // Setting the check box and the list from code sends no click or selection notification, so
    // the field states are updated here. A page switched off by DisableControls has its check box
    // disabled and must stay off after a reload.
    if (GetDlgItem(kUseProxyId)->IsWindowEnabled())
        EnableProxyFields(UseProxy());
}

void COptionsUpdatePage::SaveToConfig(COptionsConfig &config)
{
    COptionsProxyConfig &proxy = config.GetProxyConfig();
    proxy.SetUseProxy(UseProxy());
    // The type does not come from the list: saving stores 3 whatever is selected, even nothing.
    proxy.SetProxyType(kHttpProxyType);
    proxy.SetProxyUsername(GetDlgItemText(kUserId));
    proxy.SetProxyPassword(GetDlgItemText(kPasswordId));
    proxy.SetProxyServer(GetDlgItemText(kServerId));
    proxy.SetProxyPort(GetDlgItemText(kPortId));
}
