#pragma once
// The General page: automatic login, call alerts and the user-interface language. The list holds
// the built-in languages and a custom one, which is either the user's own (from the options) or
// one the installer prepared in the machine-wide settings ("retainUserSettings" present). Picking
// the installer's language copies its machine-wide values into the user's settings, but only when
// the options are applied: a choice the user cancels leaves the next start's language alone.

#include "dialogs/OptionsPage.h"

#include <string>

class COptionsGeneralPage : public COptionsPage {
public:
    static constexpr UINT IDD = 190;
    static constexpr int kAutoLoginId = 1008;
    static constexpr int kHideNotificationsId = 1009;
    static constexpr int kLanguageId = 1054;
    static constexpr int kLanguageLabelId = 1055;
    static constexpr int kLanguageGroupId = 1056;
    static constexpr int kLanguageSyncId = 1053;

    COptionsGeneralPage();

    void DisableControls() override;
    void EnableControls() override;
    void SaveToConfig(COptionsConfig &config) override;
    void LoadFromConfig() override;
    void SetSessionState(int) override {}
    int GetDialogId() const override { return IDD; }
    BOOL OnInitDialog() override;
    void OnApplied() override;

private:
    // Adds the entry unless it is empty or already listed.
    void AddLanguage(const std::string &name);
    int FindLanguage(const std::string &name);
    bool IsListed(const std::string &name);
    void SelectLanguage(const std::string &code, const std::string &customName);

    // The installer's machine-wide language values that the next apply copies to the user.
    struct SMachineLanguage {
        bool pending = false;
        bool hasExt = false, hasCustomExt = false, hasDisplayName = false;
        std::string ext, customExt, displayName;
    };
    SMachineLanguage m_machineLanguage;
};
