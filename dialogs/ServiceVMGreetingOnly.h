#pragma once
// The greeting-only mailbox page of voice messaging: with message deposit disabled a caller hears
// the greeting and is then disconnected or forwarded to a number. Only servers of version 18 and
// above have it; the services dialog adds and removes its node by the server's version.
//
// The page loads on every configuration it is given. The radios and the number are editable only
// while deposit is disabled, and the number only for forwarding; a number is checked only then.

#include "dialogs/ServicePage.h"

#include "core/ServiceVMGreetingOnlyConfig.h"

#include <string>

class CServiceVMGreetingOnly : public CServicePage {
public:
    static constexpr UINT IDD = 316;

    CServiceVMGreetingOnly();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void SetConfig(CServiceConfig *config) override;
    void EnableControls() override { EnableAll(true); }
    void DisableControls() override { EnableAll(false); }
    void ClearControls() override;
    bool ValidateDialog() override;
    void SaveToConfig(CServiceConfig *config) override;
    int GetDialogId() override { return IDD; }

    // The radios follow the deposit-disabled flag, the number the forward radio as well; a flag
    // that differs from the stored one marks the page changed.
    void UpdateDepositOptions(bool depositDisabled);

private:
    CServiceVMGreetingOnlyConfig ReadRecord() const;
    void EnableAll(bool enable);
    void OnAction(bool forward);
    void OnChanged();

    int m_depositDisabled = 0;
    int m_action = -1;
    std::string m_forwardDestination;
};
