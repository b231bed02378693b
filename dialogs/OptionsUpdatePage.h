#pragma once
// The Updates page: the HTTP proxy through which the update check reaches the update server.
// The only proxy kind offered is HTTP, stored as type 3; the list shows "HTTP" for it, so the
// user and password fields are usable at once.

#include "dialogs/OptionsPage.h"

class COptionsUpdatePage : public COptionsPage {
public:
    static constexpr UINT IDD = 198;
    static constexpr int kUseProxyId = 1017;
    static constexpr int kTypeId = 1019;
    static constexpr int kServerId = 1012;
    static constexpr int kPortId = 1013;
    static constexpr int kUserId = 1014;
    static constexpr int kPasswordId = 1005;
    // The stored proxy type of an HTTP proxy.
    static constexpr int kHttpProxyType = 3;

    COptionsUpdatePage();

    void DisableControls() override;
    void EnableControls() override;
    void SaveToConfig(COptionsConfig &config) override;
    void LoadFromConfig() override;
    void SetSessionState(int) override {}
    int GetDialogId() const override { return IDD; }
    BOOL OnInitDialog() override;

    virtual void EnableProxyFields(bool enable);
    // User and password need a proxy type that takes them.
    virtual void EnableCredentialFields(bool enable);

private:
    bool UseProxy() const;
};
