#pragma once
// The services dialog's page of the express profile "busy" (ServiceTPXExcludedNumbersPage.h).

#include "dialogs/ServiceTPXExcludedNumbersPage.h"

class CServiceTPXBusyPage final : public CServiceTPXExcludedNumbersPage {
public:
    CServiceTPXBusyPage() : CServiceTPXExcludedNumbersPage(EExcludedNumbersPage::Busy) {}
};
