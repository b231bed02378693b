#pragma once
// The services dialog's page of the express profile "unavailable" (ServiceTPXExcludedNumbersPage.h).

#include "dialogs/ServiceTPXExcludedNumbersPage.h"

class CServiceTPXUnavailablePage final : public CServiceTPXExcludedNumbersPage {
public:
    CServiceTPXUnavailablePage() : CServiceTPXExcludedNumbersPage(EExcludedNumbersPage::Unavailable) {}
};
