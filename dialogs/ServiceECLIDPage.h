#pragma once
// The services dialog's page of external calling line ID delivery (ServiceSwitchPage.h).

#include "dialogs/ServiceSwitchPage.h"

class CServiceECLIDPage final : public CServiceSwitchPage {
public:
    CServiceECLIDPage() : CServiceSwitchPage(ESwitchPage::ExternalLineId) {}
};
