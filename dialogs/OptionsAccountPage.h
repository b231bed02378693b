#pragma once
// The Account page: the user name and password the client signs in with, and whether they are
// kept. Its sign-in fields are locked while a session exists; "Change Password" works only then.
// With the credentials requested (or automatic reconnection on) a user name and a password are
// required. The password is kept exactly as typed: the server compares it byte for byte.

#include "dialogs/OptionsPage.h"

#include "control/ChangePasswordPage.h"

class COptionsAccountPage : public COptionsPage {
public:
    static constexpr UINT IDD = 274;
    static constexpr int kUserNameId = 1004;
    static constexpr int kPasswordId = 1005;
    static constexpr int kSaveUserNameId = 1010;
    static constexpr int kSavePasswordId = 1011;
    static constexpr int kChangePasswordId = 1101;

    COptionsAccountPage();

    void DisableControls() override;
    void EnableControls() override;
    void OnPageCreated() override;
    bool ValidateDialog() override;
    void SaveToConfig(COptionsConfig &config) override;
    void LoadFromConfig() override;
    void SetFocusFirst() override;
    int GetDialogId() const override { return IDD; }
    // The dialog that changes the password while logged in (the controller's); null is ignored.
    void SetChangePasswordPage(IChangePasswordPage *page);

private:
    enum class EField { UserName, Password };

    // "Save Password" only goes with "Save Username", and is never offered while logged in.
    void ApplySavePasswordRule();
    void OnChangePassword();
    bool Fail(EField field);

    EField m_focusField = EField::UserName;
    IChangePasswordPage *m_pChangePasswordPage = nullptr;
};
