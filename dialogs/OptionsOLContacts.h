#pragma once
// The Contacts page below Outlook Integration: which Outlook contact folders are read and whether
// the Outlook contacts name incoming callers. Its controls are usable only while the dialog's copy
// has the Outlook integration on; with it off they keep what they showed, disabled. Not locked by
// a session.

#include "dialogs/OptionsPage.h"

class COptionsOLContacts : public COptionsPage {
public:
    static constexpr UINT IDD = 285;
    static constexpr int kDefaultFolderId = 1018;
    static constexpr int kAllFoldersId = 1019;
    static constexpr int kCallerLookupId = 1009;

    COptionsOLContacts();

    void DisableControls() override;
    void EnableControls() override;
    // Saved whatever the integration switch.
    void SaveToConfig(COptionsConfig &config) override;
    void LoadFromConfig() override;
    void SetSessionState(int) override {}
    int GetDialogId() const override { return IDD; }
    BOOL OnInitDialog() override;

private:
    // A folder choice is a change only when it differs from the stored one.
    void OnFolderChoice(bool allFolders);
};
