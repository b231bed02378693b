#pragma once
// The Connection page: the server's address, its port and whether the connection is secure.
// Plain and secure ports are kept apart: the field shows (and saves) the one the check box
// chooses. Locked while a session exists.

#include "dialogs/OptionsPage.h"

class COptionsConnectionPage : public COptionsPage {
public:
    static constexpr UINT IDD = 188;
    static constexpr int kHostId = 1012;
    static constexpr int kPortId = 1013;
    static constexpr int kSecureId = 1053;

    COptionsConnectionPage();

    void DisableControls() override;
    void EnableControls() override;
    bool ValidateDialog() override;
    void SaveToConfig(COptionsConfig &config) override;
    void LoadFromConfig() override;
    void SetFocusFirst() override;
    int GetDialogId() const override { return IDD; }
    BOOL OnInitDialog() override;

private:
    enum class EField { Host, Port };

    // The stored port of the kind the check box shows.
    void LoadPort();
    bool Fail(EField field, int stringId);

    EField m_focusField = EField::Host;
};
