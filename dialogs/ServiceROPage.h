#pragma once
// The services dialog's page of remote office (ServiceForwardPage.h).

#include "dialogs/ServiceForwardPage.h"

class CServiceROPage final : public CServiceForwardPage {
public:
    CServiceROPage() : CServiceForwardPage(EForwardPage::RemoteOffice) {}
};
