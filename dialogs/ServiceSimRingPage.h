#pragma once
// The page of simultaneous ringing: On/Off, how calls are handled while the user is on a call,
// and the numbers that ring with the user's phone, each with its answer confirmation, in an
// editable cell list (no number twice).
//
// Unlike the other pages it writes the record while it is validated (ApplyChangesToConfig), so
// leaving the page or OK sends what validated; SaveToConfig does nothing. A validation that
// fails puts the record and the modified-services mask back as they were before it, while the
// cells keep what the user typed. Each row remembers the number the record knows it by: the
// number the server holds, or the number of an addition this page applied and nothing has sent
// yet, so that a later validation edits that addition instead of adding it again, and a row
// never takes over another entry that has the same number (a deleted one).
//
// Threads: the dialog's thread only.

#include "dialogs/ListControlEx.h"
#include "dialogs/ServicePage.h"

#include "core/ServiceSRConfig.h"

#include <string>
#include <utility>
#include <vector>

class CServiceSimRingPage : public CServicePage {
public:
    static constexpr UINT IDD = 254;

    CServiceSimRingPage();
    ~CServiceSimRingPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void SetConfig(CServiceConfig *config) override;
    void EnableControls() override;
    void DisableControls() override;
    void ClearControls() override;
    bool ValidateDialog() override;
    void SaveToConfig(CServiceConfig * /*config*/) override {}
    int GetDialogId() override { return IDD; }

    // Writes the page into the process-wide record: the settings, every row with a number, the
    // deleted numbers; the bit is 0x800 when the settings changed, else 0x100000, none when the
    // record came out equal.
    virtual void ApplyChangesToConfig();
    // True when the text is one of the server's numbers deleted since the list was loaded.
    bool IsDeletedNumber(const std::string &text) const;
    void FillNumberList(const CServiceSRConfig &record);

    // What a row's item data holds: the number the record knows the row's entry by.
    struct SRowNumber {
        std::string number;
        bool unsent = false; // an addition of this page that was applied and not yet sent
    };

private:
    void LoadConfig();
    void OnSwitchOn();
    void OnSwitchOff();
    void OnSettingChanged();
    void OnAdd();
    void OnDelete();
    void OnEditorClosed(int row);
    void OnRemoveTimer();
    void EnableAll(bool enable);
    bool IsRecordActive() const;
    SRowNumber *RowNumber(int row) const;
    static CServiceSRConfig::EEntry EntryOf(const SRowNumber &number);
    void ReleaseRow(int row);
    void ReleaseAllRows();
    bool ShowsPlaceholder(int row) const;

    int m_onOff = 0;
    int m_incomingCalls = -1;
    CListControlEx m_numberList;
    // The rows deleted since the list was loaded: numbers the server holds, and additions this
    // page applied that are to go again.
    std::vector<SRowNumber> m_deletedNumbers;
    BYTE m_truncated = 0;
    std::string m_checkTip;
    std::string m_numberTip;
    // The rows whose entry the last apply added or renamed, with the number it used; they
    // remember it once the validation holds.
    std::vector<std::pair<int, std::string>> m_appliedRows;
    // The row whose editor closed, removed at the timer while it still shows the placeholder.
    int m_closedEditorRow = -1;
};
