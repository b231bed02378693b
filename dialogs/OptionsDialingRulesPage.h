#pragma once
// The Dialing Rules page: the digits that reach an outside line, put before dialled numbers.

#include "dialogs/OptionsPage.h"

class COptionsDialingRulesPage : public COptionsPage {
public:
    static constexpr UINT IDD = 277;
    static constexpr int kPrefixId = 1011;

    COptionsDialingRulesPage();

    void DisableControls() override { EnableItem(kPrefixId, false); }
    void EnableControls() override { EnableItem(kPrefixId, true); }
    void OnPageCreated() override;
    void SaveToConfig(COptionsConfig &config) override;
    void LoadFromConfig() override;
    void SetSessionState(int) override {}
    int GetDialogId() const override { return IDD; }
    BOOL OnInitDialog() override;
};
