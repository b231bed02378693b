#pragma once
// The express profile selector: which of the four prepared profiles routes the incoming calls
// ("None" switches the service off). It owns the four profile pages, which the services dialog
// shows as its child nodes; only the page of the selected profile has its controls enabled.
//
// A choice in the list is written into the express record at once (so the profile pages follow
// it); saving the selector saves the chosen profile's page and marks the express profile for
// sending. The services dialog puts a choice that was never sent back on Cancel.

#include "dialogs/ServicePage.h"
#include "dialogs/ServiceTPXBusyPage.h"
#include "dialogs/ServiceTPXIOPage.h"
#include "dialogs/ServiceTPXOOPage.h"
#include "dialogs/ServiceTPXUnavailablePage.h"

#include "platform/ui/ComboBox.h"

#include <array>

class CServiceTPXPage final : public CServicePage {
public:
    static constexpr UINT IDD = 171;

    CServiceTPXPage();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void SetConfig(CServiceConfig *config) override;
    void EnableControls() override;
    void DisableControls() override;
    void ClearControls() override;
    void ClearAndDisable() override;
    void SaveToConfig(CServiceConfig *config) override;
    int GetDialogId() override { return IDD; }

    CServiceTPXIOPage &InOfficePage() { return m_inOfficePage; }
    CServiceTPXOOPage &OutOfOfficePage() { return m_outOfOfficePage; }
    CServiceTPXBusyPage &BusyPage() { return m_busyPage; }
    CServiceTPXUnavailablePage &UnavailablePage() { return m_unavailablePage; }

private:
    // The list's choice (CBN_SELCHANGE, and every load).
    void OnSelectionChanged();
    // The four profile pages in the order of their profile values 1 to 4.
    std::array<CServicePage *, 4> SubPages();

    CServiceTPXIOPage m_inOfficePage;
    CServiceTPXOOPage m_outOfOfficePage;
    CServiceTPXBusyPage m_busyPage;
    CServiceTPXUnavailablePage m_unavailablePage;
    CComboBox m_profileList;
    int m_selected = -1;
    // The profile the record held when the page last loaded: the server's, or one a page code
    // chose (which marked itself). Saving marks the selection only when it differs.
    int m_loadedProfile = -1;
    std::string m_offText;
};
