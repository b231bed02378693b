#pragma once
// The express profile "available out of office" (ServiceTPXProfilePage.h): incoming calls go to
// voice mail or to a number, with an e-mail on each call if the user wants one. It is checked
// whatever profile is selected.

#include "dialogs/ServiceTPXProfilePage.h"

class CServiceTPXOOPage final : public CServiceTPXProfilePage {
public:
    CServiceTPXOOPage();

private:
    void LoadFields(const CServiceTPXConfig &record) override;
    SFailure Validate() override;
    void Save(CServiceConfig &config) override;
};
