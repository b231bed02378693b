#pragma once
// The services dialog's page of call forwarding always (ServiceForwardPage.h).

#include "dialogs/ServiceForwardPage.h"

class CServiceCFAPage final : public CServiceForwardPage {
public:
    CServiceCFAPage() : CServiceForwardPage(EForwardPage::Always) {}
};
