#pragma once
// The Web Screen Pop page: the address opened in the browser for an incoming call.

#include "dialogs/OptionsPage.h"

class COptionsWebPopPage : public COptionsPage {
public:
    static constexpr UINT IDD = 143;
    static constexpr int kUrlId = 1035;
    static constexpr int kUrlLabelId = 1036;

    COptionsWebPopPage();

    void DisableControls() override;
    void EnableControls() override;
    void SaveToConfig(COptionsConfig &config) override;
    void LoadFromConfig() override;
    void SetSessionState(int) override {}
    int GetDialogId() const override { return IDD; }
};
