#pragma once
// The services dialog's page of anonymous call rejection (ServiceSwitchPage.h).

#include "dialogs/ServiceSwitchPage.h"

class CServicesACRPage final : public CServiceSwitchPage {
public:
    CServicesACRPage() : CServiceSwitchPage(ESwitchPage::AnonymousRejection) {}
};
