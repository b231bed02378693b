#pragma once
// The main window's side of the services dialog: what the dialog asks of the application.

class CServiceConfig;

class IServiceConfigCallback {
public:
    virtual ~IServiceConfigCallback() = default;

    virtual bool ModifyUserServices(CServiceConfig * /*config*/) { return false; }
    virtual void ApplyServiceConfig() {}
    virtual void OnServicesDialogHidden() {}
    virtual void ShowHelp() {}
};
