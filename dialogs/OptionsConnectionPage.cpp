/*
 * Edits the server's host, port and security choice on one page of the options dialog.
 * LoadFromConfig fills the controls, ValidateDialog tidies and checks what was typed, and
 * SaveToConfig writes it back. One port field stands for two stored ports, so loading, clicking
 * and saving all go by the check box. A failed check leaves the field to focus in m_focusField,
 * which SetFocusFirst reads afterwards.
 */
#include "dialogs/OptionsConnectionPage.h"

#include "core/ResourceLoader.h"
#include "core/Utils.h"

#include "platform/ui/Controls.h"

#include <cstdlib>

namespace {

constexpr int kTitleString = 10059;
constexpr int kMissingServerString = 10083;
constexpr int kBadPortString = 10084;
constexpr int kHostLimit = 127;
constexpr int kPortLimit = 5;
constexpr int kLowestPort = 1024;
constexpr int kHighestPort = 65535;
constexpr const char *kDefaultPort = "2208";

const SDialogTemplate &Template()
{
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsConnectionPage::IDD,
        {{"Button", -1, "Service Connection Information", BS_GROUPBOX, {7, 20, 283, 105}},
         {"Static", -1, "Host Address:", SS_LEFT, {15, 34, 80, 44}},
         {"Edit", COptionsConnectionPage::kHostId, "", WS_TABSTOP | ES_AUTOHSCROLL, {85, 32, 275, 44}, WS_EX_CLIENTEDGE},
         {"Static", -1, "Host Port:", SS_LEFT, {15, 54, 80, 64}},
         {"Edit", COptionsConnectionPage::kPortId, kDefaultPort, WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER,
          {85, 52, 140, 64}, WS_EX_CLIENTEDGE},
         {"Button", COptionsConnectionPage::kSecureId, "Use secure connection", WS_TABSTOP | BS_AUTOCHECKBOX,
          {15, 74, 200, 86}}});
    return page;
}

constexpr int kControls[] = {COptionsConnectionPage::kHostId, COptionsConnectionPage::kPortId,
                             COptionsConnectionPage::kSecureId};

} // namespace

COptionsConnectionPage::COptionsConnectionPage() : COptionsPage(IDD, kTitleString)
{
    // The page's window is created later by this IDD, so the template is registered first.
    // Template() returns a static, which keeps the address valid.
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    DirtyOnCommands({{kHostId, EN_CHANGE}, {kPortId, EN_CHANGE}});
    OnCommand(kSecureId, [this] {
        // An automatic check box has already flipped when its click arrives, so LoadPort fetches
        // the port of the newly chosen kind.
        LoadPort();
        MarkDirty();
    });
}

BOOL COptionsConnectionPage::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    SendItem(kHostId, EM_LIMITTEXT, kHostLimit);
    // Five characters are enough for 65535 but also let 99999 in, so ValidateDialog still checks
    // the range.
    SendItem(kPortId, EM_LIMITTEXT, kPortLimit);
    return TRUE;
}

void COptionsConnectionPage::DisableControls()
{
    EnableItems(kControls, false);
}

void COptionsConnectionPage::EnableControls()
{
    EnableItems(kControls, true);
}

void COptionsConnectionPage::LoadFromConfig()
{
    if (m_pConfig == nullptr)
        return;
    const COptionsConnectionConfig &connection = m_pConfig->GetConnectionConfig();
    SetDlgItemText(kHostId, connection.GetHostAddress());
    CheckDlgButton(kSecureId, connection.GetUseSecureConn() ? BST_CHECKED : BST_UNCHECKED);
    // Must follow the line that sets the box: LoadPort picks the port by the box, not by the
    // config's flag.
    LoadPort();
}

void COptionsConnectionPage::LoadPort()
{
    if (m_pConfig == nullptr)
        return;
    const COptionsConnectionConfig &connection = m_pConfig->GetConnectionConfig();
    SetDlgItemText(kPortId, IsDlgButtonChecked(kSecureId) == BST_CHECKED ? connection.GetSecureHostPort()
                                                                          : connection.GetHostPort());
}

void COptionsConnectionPage::SaveToConfig(COptionsConfig &config)
{
    COptionsConnectionConfig &connection = config.GetConnectionConfig();
    connection.SetHostAddress(RemoveSpaces(GetDlgItemText(kHostId)));
    const std::string port = TrimString(GetDlgItemText(kPortId));
    const bool secure = IsDlgButtonChecked(kSecureId) == BST_CHECKED;
    // Only the port of the chosen kind is written. With the box ticked and 2300 typed, the secure
    // port becomes 2300 and the plain one keeps its value.
    if (secure)
        connection.SetSecureHostPort(port);
    else
        connection.SetHostPort(port);
    connection.SetUseSecureConn(secure);
}

bool COptionsConnectionPage::Fail(EField field, int stringId)
{
    // Returning false lets ValidateDialog record the field and message and fail in one statement.
    m_focusField = field;
    m_errorText = ResourceLoader::GetString(stringId);
    return false;
}

bool COptionsConnectionPage::ValidateDialog()
{
    if (m_pConfig == nullptr)
        return false;
    const std::string typedHost = GetDlgItemText(kHostId);
    const std::string host = RemoveSpaces(TrimString(typedHost));
    // The tidied text goes back into the field, so the user sees the text that was checked.
    if (host != typedHost)
        SetTextQuietly(kHostId, host);
    if (host.empty() && FieldsRequired())
        return Fail(EField::Host, kMissingServerString);
    // The port is checked whatever the mode.
    const std::string typedPort = GetDlgItemText(kPortId);
    const std::string port = KeepDigits(typedPort);
    if (port != typedPort)
        SetTextQuietly(kPortId, port);
    const long value = port.empty() ? 0 : std::strtol(port.c_str(), nullptr, 10);
    // 1023 and 65536 fail, 1024 and 65535 pass; an empty field fails like a port out of range.
    if (port.empty() || value < kLowestPort || value > kHighestPort)
        return Fail(EField::Port, kBadPortString);
    return true;
}

void COptionsConnectionPage::SetFocusFirst()
{
    GotoDlgCtrl(GetDlgItem(m_focusField == EField::Host ? kHostId : kPortId));
}
