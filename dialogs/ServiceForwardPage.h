#pragma once
// The pages that send incoming calls to another number (call forwarding always, busy and no
// answer, remote office): On/Off radios, the number and, on two pages, one more setting. One
// implementation serves all four, driven by the page's row of its table (ServiceForwardPage.cpp);
// the concrete classes only pick their row.
//
// A number is cleaned when the page is validated: a leading "+" or "*" stays, then only the
// dialable characters (the address characters when it holds "@"); what the user must see removed
// fails the validation once, with the cleaned number shown.

#include "dialogs/ServicePage.h"

#include "platform/ui/ComboBox.h"

#include <string>

enum class EForwardPage { Always, Busy, NoAnswer, RemoteOffice };

class CServiceForwardPage : public CServicePage {
public:
    explicit CServiceForwardPage(EForwardPage kind);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void SetConfig(CServiceConfig *config) override;
    void EnableControls() override { EnableAll(true); }
    void DisableControls() override { EnableAll(false); }
    void ClearControls() override;
    bool ValidateDialog() override;
    void SaveToConfig(CServiceConfig *config) override;
    int GetDialogId() override;

    // What the page shows of its record, copied under the configuration's lock.
    struct SRecord {
        bool active = false;
        std::string number;
        bool ringSplash = false;
        std::string rings;
        std::string maxRings;
        char state = 'H';
    };

    struct SPageRow;

private:
    SRecord ReadRecord() const;
    void LoadConfig();
    void EnableAll(bool enable);
    // The On or Off radio's click, also run by the load.
    void OnSwitch(bool on);
    void FillRings(const SRecord &record);
    void OnRingsChanged();
    std::string SelectedRings() const;

    const SPageRow &m_row;
    int m_radio = -1;
    std::string m_number;
    int m_ringReminder = 0;
    bool m_ringsFilled = false;
    CComboBox m_ringsList;
};
