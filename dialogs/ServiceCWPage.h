#pragma once
// The services dialog's page of call waiting (ServiceSwitchPage.h).

#include "dialogs/ServiceSwitchPage.h"

class CServiceCWPage final : public CServiceSwitchPage {
public:
    CServiceCWPage() : CServiceSwitchPage(ESwitchPage::CallWaiting) {}
};
