#pragma once
// The base of the four express profile pages (in office, out of office, busy, unavailable): each
// edits one profile record of the express record (CServiceTPXConfig) and is a child node of the
// profile selector (CServiceTPXPage), which owns it. What the four share is driven by the page's
// row: its check boxes and radio pairs with the edits that follow them, its edits, its title and
// its bit; a page adds how its record fills the controls, how it validates and how it saves.
//
// Only the page of the selected profile has its controls enabled. A record in state 'D' clears
// and disables the page.

#include "dialogs/ServicePage.h"

#include <cstdint>
#include <string>
#include <vector>

// The template of an express profile page: the title strip, a group box named `name` around
// `items`, and the description line at the bottom.
SDialogTemplate TPXPageTemplate(UINT id, const std::string &name, std::vector<SDialogItem> items,
                                const std::string &description);

class CServiceTPXProfilePage : public CServicePage {
public:
    // A check box (`second` 0) or a pair of radios, and the controls that follow it: enabled
    // while the check box is checked, or while the first radio is not.
    struct SSwitch {
        int first;
        int second;
        std::vector<int> followers;
        // A radio pair's stored choice (0 the first radio, 1 the second); null for a check box.
        int (*stored)(const CServiceTPXConfig &);
    };
    // One page: its dialog, title, profile value and bit, its edits and switches.
    struct SProfileRow {
        UINT dialogId;
        int titleId;
        int profile;
        std::uint32_t bit;
        int editLimit; // 0: none
        std::vector<int> edits;
        std::vector<SSwitch> switches;
        SDialogTemplate dialogTemplate;
    };

    BOOL OnInitDialog() override;
    void SetConfig(CServiceConfig *config) override;
    // Runs the page's checks with the updating flag set.
    bool ValidateDialog() final;
    void SaveToConfig(CServiceConfig *config) final;
    void EnableControls() override;
    void DisableControls() override;
    void ClearControls() override;
    int GetDialogId() override { return static_cast<int>(m_row.dialogId); }

protected:
    // The message of a number that lost characters to the cleaning.
    static constexpr int kTruncated = 265;

    explicit CServiceTPXProfilePage(const SProfileRow &row);

    // What a failed check names: the control to focus and the message; message 0 is valid.
    struct SFailure {
        int control = 0;
        int message = 0;
    };
    // Puts the profile's fields into the controls (the updating flag is set).
    virtual void LoadFields(const CServiceTPXConfig &record) = 0;
    // The page's checks; cleaned texts are written back into their edits.
    virtual SFailure Validate() = 0;
    // Builds the profile from the controls and stores it when it changed.
    virtual void Save(CServiceConfig &config) = 0;
    // The express record as stored, copied under the configuration's lock.
    CServiceTPXConfig ReadRecord() const;
    bool IsSelectedProfile() const { return ReadRecord().GetActiveProfile() == m_row.profile; }
    // Writes `record` over the stored profile (`stored` picks it) unless `record` is equal to it,
    // setting the page's bits.
    template <class Profile>
    void StoreProfile(CServiceConfig &config, Profile &(CServiceTPXConfig::*stored)(), const Profile &record)
    {
        CSingleLock lock(&config.GetLock());
        Profile &current = (config.GetTPXConfig().*stored)();
        if (record.IsEqual(current))
            return;
        current = record;
        config.SetModified(SERVICE_MODIFIED_TPX | m_row.bit);
    }
    bool IsChecked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
    // 0 when the first radio is checked, 1 for the second, -1 for neither.
    int RadioIndex(int first, int second) const;
    void Check(int id, bool checked) { CheckDlgButton(id, checked ? BST_CHECKED : BST_UNCHECKED); }
    // The text of an edit cleaned as a phone number, also written back when `writeBack`.
    struct SCleaned {
        std::string text;
        bool shortened;
    };
    SCleaned CleanNumber(int id, bool writeBack);
    // Cleans the address in the edit and writes it back; true when `required` and it is no
    // address (the edit is then emptied).
    bool AddressRejected(int id, bool required);

    const SProfileRow &m_row;

private:
    void Follow(const SSwitch &control);
    void FollowSwitches();
    void OnSwitchClicked(const SSwitch &control, int clicked);
    void EnableAll(bool enable);
};
