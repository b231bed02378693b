#pragma once
// The services dialog's page of call forwarding busy (ServiceForwardPage.h).

#include "dialogs/ServiceForwardPage.h"

class CServiceCFBPage final : public CServiceForwardPage {
public:
    CServiceCFBPage() : CServiceForwardPage(EForwardPage::Busy) {}
};
