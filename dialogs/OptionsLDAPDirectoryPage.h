#pragma once
// The Directory page below LDAP Integration: the LDAP server, the search, the authentication and
// the attribute map (remote LDAP name, local contact name) of the direct LDAP directory. Its
// fields are usable only while the integration is on (as last loaded from the dialog's copy) and
// no session exists; the authentication fields also need "Requires Authentication". The map is
// edited in place in a report list whose last row is always empty, ready for a new pair. With the
// integration off nothing is validated.

#include "dialogs/OptionsPage.h"
#include "dialogs/ReportCtrl.h"

class COptionsLDAPDirectoryPage : public COptionsPage {
public:
    static constexpr UINT IDD = 212;
    static constexpr int kAddressId = 1034;
    static constexpr int kPortId = 1035;
    static constexpr int kSearchBaseId = 1048;
    static constexpr int kRecursiveId = 1053;
    static constexpr int kUseSSLId = 1038;
    static constexpr int kAuthenticationId = 1039;
    static constexpr int kLoginId = 1040;
    static constexpr int kPasswordId = 1041;
    static constexpr int kSearchFilterId = 1046;
    static constexpr int kAttributesId = 1050;
    static constexpr int kAddressLabelId = 1036;
    static constexpr int kPortLabelId = 1037;
    static constexpr int kSearchBaseLabelId = 1049;
    static constexpr int kLoginLabelId = 1042;
    static constexpr int kPasswordLabelId = 1043;
    static constexpr int kSearchFilterLabelId = 1047;
    static constexpr int kAttributesLabelId = 1051;

    COptionsLDAPDirectoryPage();

    void DisableControls() override;
    // The fields follow the integration switch, the authentication fields also their box.
    void EnableControls() override;
    bool ValidateDialog() override;
    // The map keeps every row with a remote or a local name, in order.
    void SaveToConfig(COptionsConfig &config) override;
    void LoadFromConfig() override;
    void SetFocusFirst() override;
    int GetDialogId() const override { return IDD; }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;

private:
    // The port field as a number: empty reads as 0, anything but a number as -1.
    int ReadPort();
    bool RequiresAuthentication() const;
    void OnAuthenticationClicked();
    // Appends an empty row when the last row holds a name (or there is no row at all).
    void KeepEmptyLastRow();
    std::string Cell(int row, int column) const;
    void SetColumnWidths();
    bool Fail(int focusId, int stringId);

    CReportCtrl m_attributes;
    // From the loaded connection type: 1 and 2 on, 0 off, others leave it.
    bool m_integration = false;
    int m_focusId = 0; // the field SetFocusFirst focuses; 0 none
};
