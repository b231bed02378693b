/*
 * Moves the sign-in data between the configuration and the controls and checks it on the way.
 * LoadFromConfig fills the controls, ValidateDialog tidies and tests them, and SaveToConfig copies
 * out whatever they then show. A refusal leaves its message in m_errorText and its field in
 * m_focusField, which SetFocusFirst uses to place the focus. ApplySavePasswordRule reads the "Save
 * Username" box itself, so it has to run after a load or a click has changed that box.
 */
#include "dialogs/OptionsAccountPage.h"

#include "core/ResourceLoader.h"
#include "core/Utils.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kTitleString = 10058;
constexpr int kMissingCredentialsString = 10082;
constexpr int kLoggedIn = 2;

const SDialogTemplate &Template()
{
    static const SDialogTemplate page = OptionsPageTemplate(
        COptionsAccountPage::IDD,
        {{"Button", -1, "Sign-In Information", BS_GROUPBOX, {7, 20, 283, 85}},
         {"Static", -1, "Username", SS_LEFT, {15, 34, 80, 44}},
         {"Edit", COptionsAccountPage::kUserNameId, "", WS_TABSTOP | ES_AUTOHSCROLL, {85, 32, 275, 44}, WS_EX_CLIENTEDGE},
         {"Static", -1, "Password", SS_LEFT, {15, 54, 80, 64}},
         {"Edit", COptionsAccountPage::kPasswordId, "", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, {85, 52, 275, 64},
          WS_EX_CLIENTEDGE},
         {"Button", COptionsAccountPage::kChangePasswordId, "Change Password", WS_TABSTOP | BS_PUSHBUTTON,
          {195, 68, 275, 82}},
         {"Button", -1, "Sign-In Options", BS_GROUPBOX, {7, 92, 283, 140}},
         {"Button", COptionsAccountPage::kSaveUserNameId, "Save Username", WS_TABSTOP | BS_AUTOCHECKBOX,
          {15, 106, 200, 118}},
         {"Button", COptionsAccountPage::kSavePasswordId, "Save Password", WS_TABSTOP | BS_AUTOCHECKBOX,
          {15, 122, 200, 134}}});
    return page;
}

// The sign-in controls, locked while a session exists.
constexpr int kSignInControls[] = {COptionsAccountPage::kUserNameId, COptionsAccountPage::kPasswordId,
                                   COptionsAccountPage::kSaveUserNameId, COptionsAccountPage::kSavePasswordId};

} // namespace

COptionsAccountPage::COptionsAccountPage() : COptionsPage(IDD, kTitleString)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &Template());
    DirtyOnCommands({{kSavePasswordId, BN_CLICKED}, {kUserNameId, EN_CHANGE}, {kPasswordId, EN_CHANGE}});
    // This box has a handler of its own because the state of the password box depends on it.
    OnCommand(kSaveUserNameId, [this] {
        ApplySavePasswordRule();
        MarkDirty();
    });
    OnCommand(kChangePasswordId, [this] { OnChangePassword(); });
}

void COptionsAccountPage::OnPageCreated()
{
    SendItem(kPasswordId, EM_SETPASSWORDCHAR, '*');
    SendItem(kPasswordId, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
}

void COptionsAccountPage::DisableControls()
{
    EnableItems(kSignInControls, false);
    EnableItem(kChangePasswordId, true);
}

void COptionsAccountPage::EnableControls()
{
    EnableItems(kSignInControls, true);
    EnableItem(kChangePasswordId, false);
}

void COptionsAccountPage::LoadFromConfig()
{
    if (m_pConfig == nullptr)
        return;
    const COptionsAccountsConfig &account = m_pConfig->GetAccountsConfig();
    CheckDlgButton(kSaveUserNameId, account.GetSaveUsername() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kSavePasswordId, account.GetSavePassword() ? BST_CHECKED : BST_UNCHECKED);
    // Only what is to be kept is filled in: with the user name kept and the password not, the
    // password box is left as it was.
    if (account.GetSaveUsername()) {
        SetDlgItemText(kUserNameId, account.GetUsername());
        if (account.GetSavePassword())
            SetDlgItemText(kPasswordId, account.GetPassword());
    }
    // Setting a check box from code raises no BN_CLICKED, so the rule is applied by hand, after
    // both boxes are set. Stored flags of no user name but a password end with both boxes clear.
    ApplySavePasswordRule();
}

void COptionsAccountPage::ApplySavePasswordRule()
{
    if (IsDlgButtonChecked(kSaveUserNameId) == BST_CHECKED) {
        // The password box can be ticked in any session state but 2, logged in; its tick stays as
        // it is.
        EnableItem(kSavePasswordId, GetSessionState() != kLoggedIn);
        return;
    }
    CheckDlgButton(kSavePasswordId, BST_UNCHECKED);
    EnableItem(kSavePasswordId, false);
}

void COptionsAccountPage::SaveToConfig(COptionsConfig &config)
{
    COptionsAccountsConfig &account = config.GetAccountsConfig();
    account.SetSaveUsername(IsDlgButtonChecked(kSaveUserNameId) == BST_CHECKED);
    account.SetSavePassword(IsDlgButtonChecked(kSavePasswordId) == BST_CHECKED);
    // Both texts go out whatever the boxes say; the two flags beside them tell what is to be kept.
    account.SetUsername(GetDlgItemText(kUserNameId));
    account.SetPassword(GetDlgItemText(kPasswordId));
}

bool COptionsAccountPage::Fail(EField field)
{
    m_errorText = ResourceLoader::GetString(kMissingCredentialsString);
    m_focusField = field;
    return false;
}

bool COptionsAccountPage::ValidateDialog()
{
    if (m_pConfig == nullptr)
        return false;
    // When no credentials are required the page passes with its fields untouched, empty ones
    // included.
    if (!FieldsRequired())
        return true;
    // A user name never holds blanks: they are taken out and shown so.
    const std::string typed = GetDlgItemText(kUserNameId);
    // For example " jo ann " becomes "joann", and a name of blanks only becomes empty and is
    // refused below.
    const std::string userName = RemoveSpaces(TrimString(typed));
    if (userName != typed)
        SetTextQuietly(kUserNameId, userName);
    // The user name is tested first, so with both fields empty the focus goes there.
    if (userName.empty())
        return Fail(EField::UserName);
    // A password is never rewritten; one of blanks only counts as none.
    if (TrimString(GetDlgItemText(kPasswordId)).empty())
        return Fail(EField::Password);
    return true;
}

void COptionsAccountPage::SetFocusFirst()
{
    GotoDlgCtrl(GetDlgItem(m_focusField == EField::UserName ? kUserNameId : kPasswordId));
}

void COptionsAccountPage::SetChangePasswordPage(IChangePasswordPage *page)
{
    if (page != nullptr)
        m_pChangePasswordPage = page;
}

void COptionsAccountPage::OnChangePassword()
{
    if (m_pChangePasswordPage != nullptr)
        RunChangePasswordDialog(*m_pChangePasswordPage);
}
