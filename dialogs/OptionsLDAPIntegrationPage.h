#pragma once
// The LDAP Integration page: whether the direct LDAP directory is searched. A click changes the
// dialog's copy at once (the dialog reloads every page from it, so the Directory page follows the
// switch) and leaves this page dirty, so that OK applies it. Not locked by a session.

#include "dialogs/OptionsPage.h"

class COptionsLDAPIntegrationPage : public COptionsPage {
public:
    static constexpr UINT IDD = 145;
    static constexpr int kEnableId = 1031;

    COptionsLDAPIntegrationPage();

    void DisableControls() override;
    void EnableControls() override;
    bool ValidateDialog() override { return true; }
    // Connection type 1 when ticked, else 0.
    void SaveToConfig(COptionsConfig &config) override;
    // Types 1 and 2 show the box ticked, 0 clear; any other type leaves it as it is.
    void LoadFromConfig() override;
    void SetSessionState(int) override {}
    int GetDialogId() const override { return IDD; }

private:
    void OnEnableClicked();
};
