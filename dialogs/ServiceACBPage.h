#pragma once
// The services dialog's page of automatic callback (ServiceSwitchPage.h).

#include "dialogs/ServiceSwitchPage.h"

class CServiceACBPage final : public CServiceSwitchPage {
public:
    CServiceACBPage() : CServiceSwitchPage(ESwitchPage::AutomaticCallback) {}
};
