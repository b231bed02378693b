#pragma once
// The express profile "available in office" (ServiceTPXProfilePage.h): a number that also rings,
// and what happens when busy and when not answered (voice mail or a number to forward to). It is
// checked only while it is the selected profile.

#include "dialogs/ServiceTPXProfilePage.h"

class CServiceTPXIOPage final : public CServiceTPXProfilePage {
public:
    CServiceTPXIOPage();

private:
    void LoadFields(const CServiceTPXConfig &record) override;
    SFailure Validate() override;
    void Save(CServiceConfig &config) override;
};
