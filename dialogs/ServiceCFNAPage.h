#pragma once
// The services dialog's page of call forwarding no answer (ServiceForwardPage.h).

#include "dialogs/ServiceForwardPage.h"

class CServiceCFNAPage final : public CServiceForwardPage {
public:
    CServiceCFNAPage() : CServiceForwardPage(EForwardPage::NoAnswer) {}
};
