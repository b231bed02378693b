#pragma once
// The services dialog's page of do not disturb (ServiceSwitchPage.h).

#include "dialogs/ServiceSwitchPage.h"

class CServiceDNDPage final : public CServiceSwitchPage {
public:
    CServiceDNDPage() : CServiceSwitchPage(ESwitchPage::DoNotDisturb) {}
};
