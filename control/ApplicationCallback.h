#pragma once
// The main window's side of the dialogs and of the shutdown, as the application controller asks
// for them (from the automation object's requests and from login threads).

class IApplicationCallback {
public:
    virtual ~IApplicationCallback() = default;

    virtual void ShowOptionsDialog(bool /*show*/) {}
    virtual void ShowServicesDialog(bool /*show*/) {}
    virtual void ShowServicePage(int /*serviceCode*/) {}
    // `page`: 1 account, 2 connection.
    virtual void ShowOptionsPage(int /*page*/) {}
    virtual void Shutdown() {}
    virtual void SetCredentialsRequired(bool required) = 0;
    // True while an error message of the main window is open: no login starts then.
    virtual bool IsDisconnectSuppressed() { return false; }
};
