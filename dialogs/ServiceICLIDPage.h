#pragma once
// The services dialog's page of internal calling line ID delivery (ServiceSwitchPage.h).

#include "dialogs/ServiceSwitchPage.h"

class CServiceICLIDPage final : public CServiceSwitchPage {
public:
    CServiceICLIDPage() : CServiceSwitchPage(ESwitchPage::InternalLineId) {}
};
