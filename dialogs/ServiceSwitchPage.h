#pragma once
// The pages of the services that are only switched on or off (automatic callback, call waiting,
// external and internal calling line ID delivery, calling line ID delivery blocking, anonymous
// call rejection, do not disturb with its ring reminder). One implementation serves all seven,
// driven by the page's row of its table (ServiceSwitchPage.cpp); the concrete classes only pick
// their row.
//
// Every page but do not disturb reloads only when the update's service flags name its service,
// so an update of another service leaves what the user sees (and may have changed) alone.

#include "dialogs/ServicePage.h"

enum class ESwitchPage {
    AutomaticCallback,
    CallWaiting,
    ExternalLineId,
    InternalLineId,
    LineIdBlocking,
    AnonymousRejection,
    DoNotDisturb
};

class CServiceSwitchPage : public CServicePage {
public:
    explicit CServiceSwitchPage(ESwitchPage kind);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void SetConfig(CServiceConfig *config) override;
    void EnableControls() override { EnableAll(true); }
    void DisableControls() override { EnableAll(false); }
    void ClearControls() override;
    void SaveToConfig(CServiceConfig *config) override;
    int GetDialogId() override;

    // What the page shows of its record, copied under the configuration's lock.
    struct SRecord {
        bool active = false;
        bool ringSplash = false;
        char state = 'H';
    };
    struct SPageRow;

private:
    SRecord ReadRecord() const;
    void LoadConfig();
    void EnableAll(bool enable);
    // A click of the On or Off radio, also run by the do-not-disturb load.
    void OnSwitch(bool on);

    const SPageRow &m_row;
    int m_radio = -1;
    int m_ringReminder = 0;
};
