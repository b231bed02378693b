#pragma once
// The main window's side of the options dialog: what the dialog and its pages ask of the
// application.

class COptionsConfig;

class IOptionsConfigCallback {
public:
    virtual ~IOptionsConfigCallback() = default;

    // `options`: the edited options; they stay the caller's. False when they could not be saved
    // (the user has been told): nothing of them is applied.
    virtual bool ApplyOptions(COptionsConfig *options) = 0;
    virtual void Reconnect() {}
    virtual void OnOptionsDialogHidden() {}
    virtual void OnOutlookIntegrationChanged(bool /*on*/) {}
    virtual void OnLDAPIntegrationChanged(bool /*on*/) {}
    virtual void ShowHelp() {}
};
