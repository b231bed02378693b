#pragma once
// The services dialog's page of calling line ID delivery blocking (ServiceSwitchPage.h).

#include "dialogs/ServiceSwitchPage.h"

class CServiceCLIDBPage final : public CServiceSwitchPage {
public:
    CServiceCLIDBPage() : CServiceSwitchPage(ESwitchPage::LineIdBlocking) {}
};
