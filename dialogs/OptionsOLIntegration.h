#pragma once
// The Outlook Integration page: whether the Outlook contacts are read and searched. A click only
// marks the page dirty; the Contacts page sees the changed switch when it is next loaded from the
// dialog's copy. Not locked by a session.

#include "dialogs/OptionsPage.h"

class COptionsOLIntegration : public COptionsPage {
public:
    static constexpr UINT IDD = 282;
    static constexpr int kEnableId = 1053;

    COptionsOLIntegration();

    void DisableControls() override;
    void EnableControls() override;
    void SaveToConfig(COptionsConfig &config) override;
    void LoadFromConfig() override;
    void SetSessionState(int) override {}
    int GetDialogId() const override { return IDD; }
};
