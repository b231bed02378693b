/*
 * Moves the LDAP server settings between the controls and a configuration object, and checks them
 * on the way. Two tables pair control ids with getters and setters, so loading and saving walk the
 * same lists, while the port and the attribute rows are converted separately. LoadFromConfig sets
 * m_integration, which then decides what EnableControls unlocks and whether ValidateDialog checks
 * anything. A failed check goes through Fail, which records the field that SetFocusFirst later
 * moves to. Changes reach the dirty flag through MarkDirty, which ignores those made while the
 * page loads.
 */
#include "dialogs/OptionsLDAPDirectoryPage.h"

#include "core/ResourceLoader.h"
#include "core/Utils.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"

#include <charconv>

namespace {

using Page = COptionsLDAPDirectoryPage;

constexpr int kTitleString = 232;
constexpr int kRemoteNameString = 233;
constexpr int kLocalNameString = 236;
constexpr int kBadPortString = 170;
constexpr int kMissingAddressString = 306;
constexpr int kMissingLoginString = 307;
constexpr int kMissingPasswordString = 308;
// Port numbers are 16 bits wide, so 65535 still passes ValidateDialog and 65536 fails.
constexpr int kHighestPort = 65535;
constexpr DWORD kTab = WS_TABSTOP;
// ES_AUTOHSCROLL lets a field take text longer than its visible width; without it typing stops at
// the right edge.
constexpr DWORD kField = WS_TABSTOP | ES_AUTOHSCROLL;

const SDialogTemplate &Template()
{
    // Static because the constructor hands out its address: a plain local would be gone once this
    // function returned.
    static const SDialogTemplate page = OptionsPageTemplate(
        Page::IDD,
        {{"Static", Page::kAddressLabelId, "Directory Address:", SS_LEFT, {15, 34, 95, 44}},
         {"Edit", Page::kAddressId, "", kField, {100, 32, 275, 44}, WS_EX_CLIENTEDGE},
         {"Static", Page::kPortLabelId, "Port:", SS_LEFT, {15, 50, 95, 60}},
         {"Edit", Page::kPortId, "", kField | ES_NUMBER, {100, 48, 140, 60}, WS_EX_CLIENTEDGE},
         {"Button", Page::kUseSSLId, "Use SSL", kTab | BS_AUTOCHECKBOX, {150, 48, 275, 60}},
         {"Static", Page::kSearchBaseLabelId, "Search Base:", SS_LEFT, {15, 66, 95, 76}},
         {"Edit", Page::kSearchBaseId, "", kField, {100, 64, 275, 76}, WS_EX_CLIENTEDGE},
         {"Button", Page::kRecursiveId, "Recursive", kTab | BS_AUTOCHECKBOX, {100, 80, 275, 92}},
         {"Button",
          Page::kAuthenticationId,
          "Requires Authentication",
          kTab | BS_AUTOCHECKBOX,
          {15, 96, 275, 108}},
         {"Static", Page::kLoginLabelId, "Authenticated DN:", SS_LEFT, {15, 112, 95, 122}},
         {"Edit", Page::kLoginId, "", kField, {100, 110, 275, 122}, WS_EX_CLIENTEDGE},
         {"Static", Page::kPasswordLabelId, "Authenticated Password:", SS_LEFT, {15, 128, 95, 138}},
         {"Edit", Page::kPasswordId, "", kField | ES_PASSWORD, {100, 126, 275, 138}, WS_EX_CLIENTEDGE},
         {"Static", Page::kSearchFilterLabelId, "Search Filter:", SS_LEFT, {15, 144, 95, 154}},
         {"Edit", Page::kSearchFilterId, "", kField, {100, 142, 275, 154}, WS_EX_CLIENTEDGE},
         {"Static", Page::kAttributesLabelId, "Retrieved Attributes:", SS_LEFT, {15, 160, 95, 170}},
         {"SysListView32",
          Page::kAttributesId,
          "",
          kTab | LVS_REPORT | LVS_SINGLESEL,
          {100, 158, 275, 218},
          WS_EX_CLIENTEDGE},
         // Last, so that it lies below the fields it frames and a click on them reaches them.
         {"Button", -1, "LDAP Directory Information", BS_GROUPBOX, {7, 20, 283, 223}}});
    return page;
}

// The fields and labels that follow the integration switch alone.
constexpr int kIntegrationItems[] = {Page::kAddressId,
                                     Page::kAddressLabelId,
                                     Page::kPortId,
                                     Page::kPortLabelId,
                                     Page::kSearchBaseId,
                                     Page::kSearchBaseLabelId,
                                     Page::kRecursiveId,
                                     Page::kUseSSLId,
                                     Page::kAuthenticationId,
                                     Page::kSearchFilterId,
                                     Page::kSearchFilterLabelId,
                                     Page::kAttributesId,
                                     Page::kAttributesLabelId};
// The fields and labels that also need "Requires Authentication".
constexpr int kAuthenticationItems[] = {Page::kLoginId, Page::kLoginLabelId, Page::kPasswordId,
                                        Page::kPasswordLabelId};

// The text fields and their settings, in the order of the page.
struct STextField {
    int id;
    // Pointers to member functions, called as (ldap.*field.get)(), so one loop serves settings
    // that have differently named accessors.
    std::string (COptionsLDAPConfig::*get)() const;
    void (COptionsLDAPConfig::*set)(const std::string &);
};
// A row here gets a field loaded and saved, but no more: it also needs an item in the template, an
// EN_CHANGE entry in the constructor and a place in one of the two enable lists.
constexpr STextField kTextFields[] = {
    {Page::kAddressId, &COptionsLDAPConfig::GetDirectoryName, &COptionsLDAPConfig::SetDirectoryName},
    {Page::kSearchBaseId, &COptionsLDAPConfig::GetSearchBase, &COptionsLDAPConfig::SetSearchBase},
    {Page::kLoginId, &COptionsLDAPConfig::GetLogin, &COptionsLDAPConfig::SetLogin},
    {Page::kPasswordId, &COptionsLDAPConfig::GetPassword, &COptionsLDAPConfig::SetPassword},
    {Page::kSearchFilterId, &COptionsLDAPConfig::GetSearchFilter, &COptionsLDAPConfig::SetSearchFilter},
};

// The check boxes and their settings (0 or 1).
struct SCheckField {
    int id;
    int (COptionsLDAPConfig::*get)() const;
    void (COptionsLDAPConfig::*set)(int);
};
// The authentication box is loaded from here too, and EnableControls reads it back from the
// control, so this table has to be applied before the controls are enabled.
constexpr SCheckField kCheckFields[] = {
    {Page::kRecursiveId, &COptionsLDAPConfig::GetRecursiveSearch, &COptionsLDAPConfig::SetRecursiveSearch},
    {Page::kUseSSLId, &COptionsLDAPConfig::GetUseSSL, &COptionsLDAPConfig::SetUseSSL},
    {Page::kAuthenticationId, &COptionsLDAPConfig::GetRequireAuthentication,
     &COptionsLDAPConfig::SetRequireAuthentication},
};

} // namespace

COptionsLDAPDirectoryPage::COptionsLDAPDirectoryPage() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    // The authentication box is absent from this list because its own handler below marks the page
    // dirty besides switching the login fields.
    DirtyOnCommands({{kAddressId, EN_CHANGE},
                     {kPortId, EN_CHANGE},
                     {kSearchBaseId, EN_CHANGE},
                     {kLoginId, EN_CHANGE},
                     {kPasswordId, EN_CHANGE},
                     {kSearchFilterId, EN_CHANGE},
                     {kUseSSLId, BN_CLICKED},
                     {kRecursiveId, BN_CLICKED}});
    OnCommand(kAuthenticationId, [this] { OnAuthenticationClicked(); });
    // An edit may have filled the blank last row, so a fresh one is added at once and the user can
    // go on typing pairs.
    OnMessage(CReportCtrl::kCellEditedMessage, [this](WPARAM, LPARAM) {
        MarkDirty();
        KeepEmptyLastRow();
        return LRESULT(0);
    });
}

void COptionsLDAPDirectoryPage::DoDataExchange(CDataExchange *dx)
{
    COptionsPage::DoDataExchange(dx);
    DDX_Control(dx, kAttributesId, m_attributes);
}

BOOL COptionsLDAPDirectoryPage::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    // The base call comes first because m_attributes must be bound to its window before it is
    // used. The semicolon separates the two headings: column 0 holds the remote name, column 1 the
    // local one, as in loading and saving.
    m_attributes.SetColumns(ResourceLoader::GetString(kRemoteNameString) + ";" +
                            ResourceLoader::GetString(kLocalNameString));
    m_attributes.SetEditable(true);
    // Sorting would move the blank row away from the end, where KeepEmptyLastRow looks for it, and
    // would change the order in which the pairs are saved.
    m_attributes.SetSortable(false);
    SetColumnWidths();
    return TRUE;
}

void COptionsLDAPDirectoryPage::SetColumnWidths()
{
    // Uses the client area, which excludes the border and a vertical scroll bar; LoadFromConfig
    // therefore calls this again once the rows are in. The halves are rounded down: 301 pixels
    // give two columns of 150.
    RECT client{};
    m_attributes.GetClientRect(&client);
    const int half = (client.right - client.left) / 2;
    m_attributes.SetColumnWidth(0, half);
    m_attributes.SetColumnWidth(1, half);
}

bool COptionsLDAPDirectoryPage::RequiresAuthentication() const
{
    // Reads the box and not the stored setting, so that enabling and validation follow a click
    // that has not been saved yet.
    return IsDlgButtonChecked(kAuthenticationId) == BST_CHECKED;
}

void COptionsLDAPDirectoryPage::DisableControls()
{
    EnableItems(kIntegrationItems, false);
    EnableItems(kAuthenticationItems, false);
}

void COptionsLDAPDirectoryPage::EnableControls()
{
    // Works out the state afresh instead of unlocking everything, since the base also calls this
    // when a session ends. With the integration on and the authentication box clear, the address
    // is usable while login and password stay grey.
    EnableItems(kIntegrationItems, m_integration);
    EnableItems(kAuthenticationItems, m_integration && RequiresAuthentication());
}

void COptionsLDAPDirectoryPage::OnAuthenticationClicked()
{
    // With the integration off the login fields have to stay disabled whatever the box shows.
    if (!m_integration)
        return;
    EnableItems(kAuthenticationItems, RequiresAuthentication());
    MarkDirty();
}

std::string COptionsLDAPDirectoryPage::Cell(int row, int column) const
{
    return std::string(m_attributes.GetItemText(row, column));
}

void COptionsLDAPDirectoryPage::KeepEmptyLastRow()
{
    // Looks at the last row alone, so repeated calls do not pile up blank rows. With three rows
    // and "mail" in column 0 of row 2, a new row goes in at index 3; if row 2 is blank in both
    // columns, nothing happens.
    const int rows = m_attributes.CountRows(CReportCtrl::RowAll);
    // With no row at all there would be no cell to type a first pair into.
    if (rows == 0 || !Cell(rows - 1, 0).empty() || !Cell(rows - 1, 1).empty())
        m_attributes.InsertRow(rows, "");
}

void COptionsLDAPDirectoryPage::LoadFromConfig()
{
    // Both are needed: the copy to read from and the window whose controls are filled.
    if (m_pConfig == nullptr || m_hWnd == nullptr)
        return;
    const COptionsLDAPConfig &ldap = m_pConfig->GetLDAPConfig();
    const int type = ldap.GetConnectionType();
    if (type == 0)
        m_integration = false;
    else if (type == 1 || type == 2)
        m_integration = true;
    // Setting a text raises EN_CHANGE. ReloadFromConfig holds the loading flag meanwhile, so these
    // notifications do not mark the page dirty.
    for (const STextField &field : kTextFields)
        SetDlgItemText(field.id, (ldap.*field.get)());
    SetDlgItemText(kPortId, std::to_string(ldap.GetDirectoryPort()));
    // CheckDlgButton sends no BN_CLICKED, so OnAuthenticationClicked does not run here; the login
    // fields get their state from the enabling step at the end.
    for (const SCheckField &field : kCheckFields)
        CheckDlgButton(field.id, (ldap.*field.get)() != 0 ? BST_CHECKED : BST_UNCHECKED);

    // Emptied first, or every reload would add the pairs again below the old ones.
    m_attributes.DeleteRows(CReportCtrl::RowAll);
    for (const auto &[remote, local] : ldap.GetAttributeMappings()) {
        const int row = m_attributes.InsertRow(m_attributes.CountRows(CReportCtrl::RowAll), "");
        m_attributes.SetCellText(row, 0, remote);
        m_attributes.SetCellText(row, 1, local);
    }
    KeepEmptyLastRow();
    SetColumnWidths();
    // Reloading a page never unlocks it while a session exists.
    if (IsSessionLocked())
        DisableControls();
    else
        EnableControls();
}

int COptionsLDAPDirectoryPage::ReadPort()
{
    // Blanks around the number are trimmed because from_chars does not skip them and would report
    // an error.
    const std::string text = TrimString(GetDlgItemText(kPortId));
    if (text.empty())
        return 0;
    int port = 0;
    // from_chars stops at the first character that is not part of the number, hence the check that
    // it reached the end: "389" gives 389, "389x" stops at the x and gives -1, and a number too
    // large for int sets the error and gives -1 as well.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() ? port : -1;
}

void COptionsLDAPDirectoryPage::SaveToConfig(COptionsConfig &config)
{
    // Without a window the fields would read as empty and overwrite the stored settings.
    if (m_hWnd == nullptr)
        return;
    COptionsLDAPConfig &ldap = config.GetLDAPConfig();
    const int port = ReadPort();
    // Disabled fields are read as well, so switching off the authentication does not lose the
    // login and password.
    for (const STextField &field : kTextFields)
        (ldap.*field.set)(GetDlgItemText(field.id));
    ldap.SetDirectoryPort(port);
    for (const SCheckField &field : kCheckFields)
        (ldap.*field.set)(IsDlgButtonChecked(field.id) == BST_CHECKED ? 1 : 0);
    // The list is rebuilt from the rows, so a pair deleted in the control also disappears from the
    // configuration.
    ldap.ClearAttributeList();
    for (int row = 0; row < m_attributes.CountRows(CReportCtrl::RowAll); ++row) {
        const std::string remote = Cell(row, 0);
        const std::string local = Cell(row, 1);
        // Drops the blank last row and any row emptied by hand. A half-filled pair such as "mail"
        // with no local name is kept.
        if (!remote.empty() || !local.empty())
            ldap.AddAttributeMapping(remote, local);
    }
    // The field shows what was stored: an empty port is 0.
    SetTextQuietly(kPortId, std::to_string(port));
}

bool COptionsLDAPDirectoryPage::Fail(int focusId, int stringId)
{
    // Returns false in every case, so a check can record its error and leave ValidateDialog in one
    // statement.
    m_focusId = focusId;
    m_errorText = ResourceLoader::GetString(stringId);
    return false;
}

bool COptionsLDAPDirectoryPage::ValidateDialog()
{
    if (m_pConfig == nullptr)
        return false;
    if (!m_integration)
        return true;
    // The first failing check wins, so one error is reported at a time, with the port before the
    // other fields. A port that is not a number arrives as -1 and fails the lower bound; an empty
    // one arrives as 0 and passes.
    const int port = ReadPort();
    if (port < 0 || port > kHighestPort)
        return Fail(kPortId, kBadPortString);
    // Address, login and password are demanded only together with authentication; without it an
    // empty address is accepted.
    if (!RequiresAuthentication())
        return true;
    if (GetDlgItemText(kAddressId).empty())
        return Fail(kAddressId, kMissingAddressString);
    if (GetDlgItemText(kLoginId).empty())
        return Fail(kLoginId, kMissingLoginString);
    if (GetDlgItemText(kPasswordId).empty())
        return Fail(kPasswordId, kMissingPasswordString);
    return true;
}

void COptionsLDAPDirectoryPage::SetFocusFirst()
{
    // Zero means that no check has failed yet, so the focus stays where it is.
    if (m_focusId == 0)
        return;
    GotoDlgCtrl(GetDlgItem(m_focusId));
    // The range 0 to -1 selects the whole text, so that typing replaces the rejected port.
    if (m_focusId == kPortId)
        SendItem(kPortId, EM_SETSEL, 0, -1);
}
