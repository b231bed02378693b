#pragma once
// The General page: automatic login, call alerts and the user-interface language. The list holds
// the built-in languages and a custom one, which is either the user's own (from the options) or
// one the installer prepared in the machine-wide settings ("retainUserSettings" present). Picking
// the installer's language puts its machine-wide values into the options, which the save copies
// into the user's settings with the rest: a choice the user cancels, or whose save fails, leaves
// the next start's language alone.

#include "dialogs/OptionsPage.h"

#include <optional>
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

    // The installer's language name, listed from the next applied save on; nothing while the
    // installer's language is not the one chosen.
    std::optional<std::string> m_chosenInstallerName;
};
