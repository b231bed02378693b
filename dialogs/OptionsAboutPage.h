#pragma once
// The About page: the product version, the build and the legal notice. Nothing to edit.

#include "dialogs/OptionsPage.h"

class COptionsAboutPage : public COptionsPage {
public:
    static constexpr UINT IDD = 186;
    static constexpr int kVersionId = 1042;
    static constexpr int kBuildId = 1043;
    static constexpr int kDisclaimerId = 1005;

    COptionsAboutPage();

    void LoadFromConfig() override;
    int GetDialogId() const override { return IDD; }
    BOOL OnInitDialog() override;
};
