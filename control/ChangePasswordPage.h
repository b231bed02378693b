#pragma once
// What the session controller and the Account page need of the password change dialog, which
// the dialogs layer implements. The controller opens it modally when the login information says
// the password has expired or will expire soon, and again after the server refused a change; the
// Account page opens it on the user's request. The dialog sends the change request itself.

#include "platform/win/Types.h"

#include <string>

class COptionsConfig;
class CCriticalSection;
class CSocketManager;
class CZRIManager;

class IChangePasswordPage {
public:
    // Results of DoModal.
    enum EResult {
        kSent = 1,       // the change request was sent
        kCancelled = 2,  // IDCANCEL
        kInputError = 4, // the user's input was refused locally; the caller runs the dialog again
    };
    // The days to expiry when the server names none.
    static constexpr int kNeverExpires = 2147483647;

    virtual ~IChangePasswordPage() = default;

    // Once, by the application controller that owns the page: its working options with the lock
    // that guards them, and the managers the change request is built with and sent through. None
    // is owned.
    virtual void Initialize(COptionsConfig *options, CCriticalSection *optionsLock, CZRIManager *zri,
                            CSocketManager *socket) = 0;

    // Negative: expired, or the first login.
    virtual void SetDaysToExpiry(int days) = 0;
    virtual int GetDaysToExpiry() const = 0;
    // How many days before the expiry the dialog opens at login (the user's setting).
    virtual int GetExpiryWarningDays() const = 0;
    // The server's refusal of the last change: the code selects the dialog's message.
    virtual void SetError(int code, const std::string &text) = 0;
    // The server accepted the change: the page clears its error and stores the password it sent.
    virtual void OnPasswordChanged() = 0;

    // Runs the dialog modally on the calling thread; one of EResult.
    virtual INT_PTR DoModal() = 0;
    // The dialog's window exists (it is open, here or on another thread).
    virtual bool HasWindow() const = 0;
    // Puts the open window above all others, keeping its place and size.
    virtual void BringToTop() = 0;
    // The window is open and takes input.
    virtual bool IsWindowEnabled() const = 0;
    // Ends the run on its way as Cancel does: posts its window a close request while the window
    // takes input, or, when the run has not made its window yet, ends it as soon as it has.
    // Nothing when no run is on.
    virtual void PostClose() = 0;
};

// How every caller runs the dialog: an open window is brought to the top (and counts as sent);
// otherwise the dialog runs modally, again as long as it ends with an input error. True unless
// the last run was cancelled with no change sent before it.
bool RunChangePasswordDialog(IChangePasswordPage &page);
